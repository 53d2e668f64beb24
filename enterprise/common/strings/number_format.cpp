/*
 * Writes unsigned numbers digit by digit straight into a caller's buffer. The hexadecimal writers
 * share one template and differ in digit count and unit type, while decimal output has its own
 * divisor loop. No length is passed in, so the buffer must hold the widest form: 20 decimal units,
 * or 16 hex digits plus three for "0x" and "h", and one more for the terminator.
 */
#include "enterprise/common/strings/number_format.h"

namespace Common {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kDecimalField = 20;

// Writes prefix, `digits` hex digits of value (most significant first), suffix and terminator.
template <typename Unit>
void FormatHex(Unit* buffer, uint64_t value, int digits, uint32_t flags) {
    const bool upper = (flags & kFormatUpperCase) != 0;
    if (flags & kFormatHexPrefix) {
        *buffer++ = '0';
        *buffer++ = upper ? 'X' : 'x';
    } else if (flags & kFormatHexSuffix) {
        *buffer++ = '0';
    }
    // Starts at the top digit's shift: with two digits, 0xA5 is shifted by 4 and then by 0, giving
    // "A5".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *buffer++ = static_cast<Unit>(kHexDigits[(value >> shift) & 0xF]);
    if (flags & kFormatHexSuffix) *buffer++ = upper ? 'H' : 'h';
    if (flags & kFormatTerminate) *buffer = 0;
}

}  // namespace

void FormatDecimal(char16_t* buffer, uint64_t value, uint32_t flags) {
    // Without kFormatBlankLeadingZeros the digits then overwrite the left end: 42 gives "42" and
    // 18 blanks.
    if (flags & kFormatBlankField)
        for (int i = 0; i < kDecimalField; ++i) buffer[i] = u' ';
    bool written = false;
    // Starts at the largest power of ten that fits in 64 bits and stops before 1, so the last
    // digit is written after the loop and 0 still prints as "0".
    for (uint64_t divisor = 10000000000000000000ull; divisor > 1; divisor /= 10) {
        const auto digit = static_cast<char16_t>(value / divisor);
        value %= divisor;
        // Once a digit is out, zeros count: 305 keeps its middle 0.
        if (digit != 0 || written) {
            *buffer++ = u'0' + digit;
            written = true;
        } else if (flags & kFormatBlankLeadingZeros) {
            *buffer++ = u' ';
        }
    }
    *buffer++ = u'0' + static_cast<char16_t>(value);
    if (flags & kFormatTerminate) *buffer = 0;
}

void FormatHexByte(char16_t* buffer, uint8_t value, uint32_t flags) {
    FormatHex(buffer, value, 2, flags);
}

void FormatHexWord(char16_t* buffer, uint16_t value, uint32_t flags) {
    FormatHex(buffer, value, 4, flags);
}

void FormatHexDword(char16_t* buffer, uint32_t value, uint32_t flags) {
    FormatHex(buffer, value, 8, flags);
}

void FormatHexQword(char16_t* buffer, uint64_t value, uint32_t flags) {
    FormatHex(buffer, value, 16, flags);
}

void FormatHexByteNarrow(char* buffer, uint8_t value, uint32_t flags) {
    FormatHex(buffer, value, 2, flags);
}

}  // namespace Common
