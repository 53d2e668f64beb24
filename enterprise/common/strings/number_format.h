// Fixed-layout decimal and hexadecimal number writers into caller buffers.
#pragma once

#include <cstdint>

namespace Common {

// Writer flags.
constexpr uint32_t kFormatBlankLeadingZeros = 0x01;  // FormatDecimal: leading zeros as blanks
constexpr uint32_t kFormatBlankField = 0x02;         // FormatDecimal: blank units 0-19 first
constexpr uint32_t kFormatTerminate = 0x04;          // all: a zero unit after the last character
constexpr uint32_t kFormatUpperCase = 0x10;          // hex: "0X" and "H" instead of "0x", "h"
constexpr uint32_t kFormatHexPrefix = 0x20;          // hex: "0x" before the digits
constexpr uint32_t kFormatHexSuffix =
    0x40;  // hex: "0" before and "h" after (with 0x20: "0x"..."h")

// 1 to 20 digits, or a field of 20 units with kFormatBlankLeadingZeros.
void FormatDecimal(char16_t* buffer, uint64_t value, uint32_t flags);
// Every digit of the width (upper-case A-F), with the prefix and suffix the flags ask for.
void FormatHexByte(char16_t* buffer, uint8_t value, uint32_t flags);
void FormatHexWord(char16_t* buffer, uint16_t value, uint32_t flags);
void FormatHexDword(char16_t* buffer, uint32_t value, uint32_t flags);
void FormatHexQword(char16_t* buffer, uint64_t value, uint32_t flags);
void FormatHexByteNarrow(char* buffer, uint8_t value, uint32_t flags);

}  // namespace Common
