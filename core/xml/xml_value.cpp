/*
 * Converts between UTF-16 text and numbers by way of byte strings: parsing narrows the text and
 * hands it to the C library, while formatting prints into a small buffer and widens the result.
 */
#include "core/xml/xml_value.h"

#include <cstdio>
#include <cstdlib>

namespace Common {

namespace {

template <typename Value>
void FormatText(const char* format, Value value, std::u16string& text) {
    // The longest results, -9223372036854775808 and 18446744073709551615, take 20 characters plus
    // the terminating zero.
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, format, value);
    WidenString(std::string(digits, length > 0 ? static_cast<size_t>(length) : 0), text);
}

}  // namespace

std::string NarrowString(const std::u16string& text) {
    std::string result(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) result[i] = static_cast<char>(text[i] & 0xFF);
    return result;
}

void WidenString(const std::string& text, std::u16string& result) {
    result.resize(text.size());
    // Going through unsigned char keeps 0xE9 at 0x00E9; a signed char would be extended to 0xFFE9.
    for (size_t i = 0; i < text.size(); ++i)
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

// Narrowing comes first, so U+0131 is read as the digit '1' (0x31). Parsing stops at the first
// other character: "12px" gives 12.
int64_t ParseLong(const std::u16string& text) {
    return std::strtol(NarrowString(text).c_str(), nullptr, 10);
}

uint64_t ParseULong(const std::u16string& text) {
    return std::strtoul(NarrowString(text).c_str(), nullptr, 10);
}

int64_t ParseLongLong(const std::u16string& text) {
    return std::strtoll(NarrowString(text).c_str(), nullptr, 10);
}

uint64_t ParseULongLong(const std::u16string& text) {
    return std::strtoull(NarrowString(text).c_str(), nullptr, 10);
}

void IntToText(int32_t value, std::u16string& text) { FormatText("%d", value, text); }

void UIntToText(uint32_t value, std::u16string& text) { FormatText("%u", value, text); }

void Int64ToText(int64_t value, std::u16string& text) {
    // int64_t may be long, while %lli takes long long.
    FormatText("%lli", static_cast<long long>(value), text);
}

void UInt64ToText(uint64_t value, std::u16string& text) {
    FormatText("%llu", static_cast<unsigned long long>(value), text);
}

}  // namespace Common
