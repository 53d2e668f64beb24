// Readers of the subformats' options.
#pragma once

#include <cstdint>
#include <string>

namespace TextFormat {

// A copy without leading and trailing blanks (U+0020 only).
std::u16string TrimBlanks(const std::u16string& text);

// Blanks around the number; decimal digits, or hexadecimal with a "0x"/"0X" prefix or an
// "h"/"H" suffix. False for anything else, an empty text or an overflow.
bool ReadUnsigned(const std::u16string& text, uint64_t& value);
// An optional "-" as the very first unit, then ReadUnsigned; the magnitude at most INT32_MAX.
bool ReadSigned32(const std::u16string& text, int32_t& value);
// The same with a magnitude of at most INT64_MAX.
bool ReadSigned64(const std::u16string& text, int64_t& value);

}  // namespace TextFormat
