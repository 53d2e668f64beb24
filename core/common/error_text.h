// The text form of an error chain: one block of lines per record, as shown and logged.
#pragma once

#include <string>

#include "core/common/error.h"

namespace Common {

// "Success" for the empty error (or a head with code 0); otherwise the head's lines, then for
// each cause up to the end or a record with code 0, "\n|" and the cause's lines.
std::u16string GetErrorText(const Error& error);

// Replaces `text` with the lines of the record at the head of `error`: label and code, text,
// site identifier, file and line, function, and every named parameter. The head is labelled
// "Error", a cause "\n| error".
void FormatErrorInfo(std::u16string& text, const Error& error, bool head);

}  // namespace Common
