// Trimming of narrow strings. White space is what C isspace says for bytes below 0x80; bytes
// of 0x80 and above (UTF-8) are never white space.
#pragma once

#include <cstddef>
#include <string>

namespace Common {

std::string& TrimRight(std::string& text);
std::string& TrimLeft(std::string& text);
// The range copied and trimmed at both ends.
std::string TrimString(const char* text, size_t length);

}  // namespace Common
