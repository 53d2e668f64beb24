// Decimal readers over the C library's strtoull (base 10). No digits give 0, an overflow the
// largest 64-bit value; the 32-bit forms keep the low 32 bits of that.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Common {

void DecimalToUInt32(const char* text, uint32_t& value);
// Reads at most the first 63 bytes of the range.
void DecimalRangeToUInt64(const char* text, size_t length, uint64_t& value);
void DecimalRangeToUInt32(const char* text, size_t length, uint32_t& value);
// Each unit is narrowed to its low 8 bits first.
void WideDecimalToUInt64(const char16_t* text, uint64_t& value);
void WideDecimalToUInt32(const char16_t* text, uint32_t& value);

}  // namespace Common
