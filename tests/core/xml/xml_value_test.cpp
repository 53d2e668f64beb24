/*
 * Checks the conversions between attribute text and numbers or byte strings at their limits; the
 * functions that write into a string must replace what it held.
 */
#include "core/xml/xml_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace Common {
namespace {

// Narrowing keeps the low byte, so U+0141 becomes 0x41. Widening must treat bytes as unsigned:
// 0xE9 gives U+00E9, not a sign-extended U+FFE9.
TEST(XmlValueTest, NarrowingAndWideningAreByteWise) {
    EXPECT_EQ(NarrowString(u"a\u0141\u00E9"), std::string("a\x41\xE9"));
    std::u16string wide = u"previous content";
    WidenString("a\xE9\xFF", wide);
    EXPECT_EQ(wide, u"a\u00E9\u00FF");
    WidenString("", wide);
    EXPECT_EQ(wide, u"");
}

TEST(XmlValueTest, ParsersFollowTheCLibrary) {
    struct Case {
        const char16_t* text;
        int64_t as_long;
        uint64_t as_ulong;
    };
    // Parsing is decimal, so "0x10" stops at the x. Values out of range are clamped, while "-5"
    // read as unsigned wraps to 2^64 - 5.
    const Case kCases[] = {
        {u"", 0, 0},
        {u"abc", 0, 0},
        {u" \t 42", 42, 42},
        {u"17 apples", 17, 17},
        {u"-5", -5, static_cast<uint64_t>(-5)},
        {u"+8", 8, 8},
        {u"0x10", 0, 0},
        {u"99999999999999999999", std::numeric_limits<int64_t>::max(),
         std::numeric_limits<uint64_t>::max()},
        {u"-99999999999999999999", std::numeric_limits<int64_t>::min(),
         std::numeric_limits<uint64_t>::max()},
    };
    for (const Case& c : kCases) {
        const std::u16string text = c.text;
        EXPECT_EQ(ParseLong(text), c.as_long);
        EXPECT_EQ(ParseLongLong(text), c.as_long);
        EXPECT_EQ(ParseULong(text), c.as_ulong);
        EXPECT_EQ(ParseULongLong(text), c.as_ulong);
    }
}

TEST(XmlValueTest, FormattersWriteDecimalText) {
    std::u16string text = u"old";
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not be
    // an int expression.
    IntToText(-2147483647 - 1, text);
    EXPECT_EQ(text, u"-2147483648");
    UIntToText(4294967295u, text);
    EXPECT_EQ(text, u"4294967295");
    Int64ToText(std::numeric_limits<int64_t>::min(), text);
    EXPECT_EQ(text, u"-9223372036854775808");
    UInt64ToText(std::numeric_limits<uint64_t>::max(), text);
    EXPECT_EQ(text, u"18446744073709551615");
    IntToText(0, text);
    EXPECT_EQ(text, u"0");
}

}  // namespace
}  // namespace Common
