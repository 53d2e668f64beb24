// Byte-for-unit copies between narrow and UTF-16 text.
#pragma once

#include <memory>

namespace Common {

// Each byte (0-255) becomes one unit of the same value; null gives null.
std::unique_ptr<char16_t[]> CopyAsciiToWide(const char* text);

// Each unit becomes one byte holding its low 8 bits; null gives null.
std::unique_ptr<char[]> UnicodeToAscii(const char16_t* text);

}  // namespace Common
