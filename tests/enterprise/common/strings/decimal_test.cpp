/*
 * Checks that the decimal readers, narrow and UTF-16, agree on the same texts. They skip leading
 * blanks, stop at the first non-digit and report no failure, so a caller can't tell "x1" from "0".
 */
#include "enterprise/common/strings/decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DecimalTest, ReadersFollowStrtoullAndTruncateTo32Bits) {
    const struct {
        const char* text;
        uint64_t value;
    } kCases[] = {
        {"0", 0},
        {"42", 42},
        {"  17abc", 17},
        {"", 0},
        {"x1", 0},
        {"4294967296", 4294967296ull},
        {"18446744073709551615", 18446744073709551615ull},
        {"99999999999999999999999", 18446744073709551615ull},  // overflow
        {"-1", 18446744073709551615ull},
    };
    for (const auto& c : kCases) {
        const std::string text = c.text;
        // Starts at 1 so that a reader which leaves its output alone on empty or bad text is
        // caught; the expected result there is 0.
        uint64_t wide = 1;
        uint32_t narrow = 1;
        Common::DecimalRangeToUInt64(text.data(), text.size(), wide);
        EXPECT_EQ(wide, c.value) << text;
        Common::DecimalRangeToUInt32(text.data(), text.size(), narrow);
        // The 32-bit result is the low half of the 64-bit one and is not clamped: 4294967296
        // becomes 0, and the overflow case becomes 0xFFFFFFFF.
        EXPECT_EQ(narrow, static_cast<uint32_t>(c.value)) << text;
        Common::DecimalToUInt32(c.text, narrow);
        EXPECT_EQ(narrow, static_cast<uint32_t>(c.value)) << text;
        const std::u16string utf16(text.begin(), text.end());
        Common::WideDecimalToUInt64(utf16.c_str(), wide);
        EXPECT_EQ(wide, c.value) << text;
        Common::WideDecimalToUInt32(utf16.c_str(), narrow);
        EXPECT_EQ(narrow, static_cast<uint32_t>(c.value)) << text;
    }
}

TEST(DecimalTest, RangeReadsOnlyItsLengthAndAtMost63Bytes) {
    uint64_t value = 0;
    // The digits go on after the given length, so reading up to the terminator would give 12345.
    Common::DecimalRangeToUInt64("12345", 3, value);
    EXPECT_EQ(value, 123u);
    // 63 zeros and then a 7: the 7 lies beyond what is read.
    const std::string long_text = std::string(63, '0') + "7";
    Common::DecimalRangeToUInt64(long_text.data(), long_text.size(), value);
    EXPECT_EQ(value, 0u);
}

TEST(DecimalTest, WideReaderNarrowsUnitsToTheirLowByte) {
    uint64_t value = 0;
    // U+0131 and U+0132 narrow to the digits 1 and 2.
    Common::WideDecimalToUInt64(u"\u0131\u0132", value);
    EXPECT_EQ(value, 12u);
}

}  // namespace
