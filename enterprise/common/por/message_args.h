// Filling the one placeholder of a catalog message.
#pragma once

#include <string>

#include "enterprise/common/por/name.h"

namespace Por {

// The message with every "{0}" replaced by the UTF-8 argument in UTF-16 (invalid sequences
// become U+FFFD; null is the empty text). Never fails.
std::u16string FormatMessageArgs(const char16_t* message, const char* argument);
// The same with the name's text.
std::u16string FormatMessageArgs(const char16_t* message, const Name& argument);

}  // namespace Por
