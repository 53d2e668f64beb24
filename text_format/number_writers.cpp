#include "text_format/number_writers.h"

#include <charconv>
#include <cmath>

namespace TextFormat {

namespace {

std::u16string Widened(const char* first, const char* last) { return std::u16string(first, last); }

std::u16string RadixText(uint64_t value, int radix) {
    char digits[64];
    const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value, radix);
    std::u16string text;
    for (const char* digit = digits; digit != result.ptr; ++digit)
        text.push_back(static_cast<char16_t>(*digit >= 'a' ? *digit - 'a' + 'A' : *digit));
    return text;
}

// The magnitude of a signed value, also for the smallest one.
uint64_t Magnitude(int64_t value) {
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

std::u16string Signed(int64_t value, int radix) {
    std::u16string text = RadixText(Magnitude(value), radix);
    if (value < 0) text.insert(text.begin(), u'-');
    return text;
}

}  // namespace

std::u16string UnsignedDecimalText(uint64_t value) { return RadixText(value, 10); }

std::u16string SignedDecimalText(int64_t value) { return Signed(value, 10); }

std::u16string HexText(uint64_t value) { return RadixText(value, 16); }

std::u16string Hex32Text(uint32_t value) { return RadixText(value, 16); }

std::u16string SignedHexText(int64_t value) { return Signed(value, 16); }

std::u16string DoubleText(double value) {
    // to_chars writes "inf" and "nan" where printf does; the sign of a NaN is printf's too.
    if (std::isnan(value)) return std::signbit(value) ? u"-nan" : u"nan";
    // The largest double has 309 integer digits; "%.9f" adds a point and nine digits.
    char text[330];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 9);
    return Widened(text, result.ptr);
}

}  // namespace TextFormat
