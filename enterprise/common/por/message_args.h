// Filling the one placeholder of a catalog message.
#pragma once

#include <string>

namespace Por {

// The message with every "{0}" replaced by the UTF-8 argument in UTF-16 (invalid sequences
// become U+FFFD; null is the empty text). Never fails.
std::u16string FormatMessageArgs(const char16_t* message, const char* argument);

}  // namespace Por
