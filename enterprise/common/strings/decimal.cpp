/*
 * Parses decimal text with strtoull, so leading spaces and a sign are accepted, parsing stops at
 * the first non-digit, and text without digits gives 0. The 32-bit forms keep the low half of the
 * 64-bit result.
 */
#include "enterprise/common/strings/decimal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "enterprise/common/strings/ascii.h"

namespace Common {

namespace {

constexpr size_t kMaxRangeDigits = 63;

}  // namespace

void DecimalToUInt32(const char* text, uint32_t& value) {
    value = static_cast<uint32_t>(std::strtoull(text, nullptr, 10));
}

void DecimalRangeToUInt64(const char* text, size_t length, uint64_t& value) {
    char buffer[kMaxRangeDigits + 1];
    // The range need not be terminated, so at most 63 characters are copied and terminated here;
    // later ones are ignored.
    const size_t n = std::min(length, kMaxRangeDigits);
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
    value = std::strtoull(buffer, nullptr, 10);
}

void DecimalRangeToUInt32(const char* text, size_t length, uint32_t& value) {
    uint64_t wide = 0;
    DecimalRangeToUInt64(text, length, wide);
    // 4294967297 becomes 1, for example.
    value = static_cast<uint32_t>(wide);
}

void WideDecimalToUInt64(const char16_t* text, uint64_t& value) {
    const std::unique_ptr<char[]> narrow = UnicodeToAscii(text);
    // Null text gives 0.
    value = narrow ? std::strtoull(narrow.get(), nullptr, 10) : 0;
}

void WideDecimalToUInt32(const char16_t* text, uint32_t& value) {
    uint64_t wide = 0;
    WideDecimalToUInt64(text, wide);
    value = static_cast<uint32_t>(wide);
}

}  // namespace Common
