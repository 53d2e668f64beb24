/*
 * Feeds ParseNumber a table of texts with a radix, the expected verdict and the expected value.
 * Blanks around the number are allowed, but signs, separators, tabs and non-ASCII digits are not.
 * Unlike a reader that stops at the first odd character, it refuses the whole text.
 */
#include "enterprise/common/strings/parse_number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::u16string text;
    uint8_t radix;
    bool ok;
    // Expected on failure too, where it is 0.
    uint64_t value;
};

// With radix 10 a "0x" prefix or an "h" suffix, but not both, switches to hexadecimal. So "2Ah" is
// 2 * 16 + 10 = 42, while "2A" without the suffix fails. With radix 16 neither mark is accepted.
const Case kCases[] = {
    {u"42", 10, true, 42},
    {u"  42  ", 10, true, 42},
    {u"2Ah", 10, true, 42},
    {u"2AH  ", 10, true, 42},
    {u"0x2A", 10, true, 42},
    {u"0X2a", 10, true, 42},
    {u"0x1F", 10, true, 31},
    {u"00x1F", 10, true, 31},
    {u"1h", 10, true, 1},
    {u"18446744073709551615", 10, true, UINT64_MAX},
    {u"0xFFFFFFFFFFFFFFFF", 10, true, UINT64_MAX},
    {u"0", 10, true, 0},
    {u"-1", 10, false, 0},
    {u"+1", 10, false, 0},
    {u"4 2", 10, false, 0},
    {u"4,2", 10, false, 0},
    {u"4\t", 10, false, 0},
    {u"h", 10, false, 0},
    {u"", 10, false, 0},
    {u"   ", 10, false, 0},
    {u"0x", 10, false, 0},
    {u"0x1Fh", 10, false, 0},
    {u"x1F", 10, false, 0},   // no digit before the 'x'
    {u"1x1F", 10, false, 0},  // the value so far is not 0
    {u"0x0x1", 10, false, 0},
    {u"1h2", 10, false, 0},
    {u"1hh", 10, false, 0},
    {u"2A", 10, false, 0},
    {u"18446744073709551616", 10, false, 0},  // overflow
    {u"12\u0663", 10, false, 0},              // Arabic-Indic digit three
    {u"ff", 16, true, 255},
    {u"FF", 16, true, 255},
    {u"0xff", 16, false, 0},
    {u"ffh", 16, false, 0},
    {u"777", 8, true, 511},
    {u"8", 8, false, 0},
    {u"zz", 36, true, 35 * 36 + 35},
    {u"101", 2, true, 5},
    {u"10000000000000000000000000000000000000000000000000000000000000000", 2, false, 0},
};

TEST(ParseNumberTest, ReadsByRadixWithPrefixAndSuffix) {
    for (const auto& c : kCases) {
        // A starting value that no case expects, so a failure that leaves the output unwritten is
        // noticed.
        uint64_t value = 12345;
        EXPECT_EQ(Common::ParseNumber(value, c.text.c_str(), c.radix), c.ok)
            << std::string(c.text.begin(), c.text.end()) << " radix " << int(c.radix);
        EXPECT_EQ(value, c.value) << std::string(c.text.begin(), c.text.end());
    }
}

}  // namespace
