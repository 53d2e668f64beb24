// Reads an unsigned number in a radix, with the "0x" prefix and "h" suffix in radix 10.
#pragma once

#include <cstdint>

namespace Common {

// Leading and trailing blanks (U+0020) are allowed, nothing else: no sign, no blank inside.
// With radix 10, a trailing 'h' or 'H', or a "0x" prefix, reads the digits as hexadecimal.
// False on any other character, a digit outside the radix, no digit, or 64-bit overflow; the
// value is 0 then.
bool ParseNumber(uint64_t& value, const char16_t* text, uint8_t radix);

}  // namespace Common
