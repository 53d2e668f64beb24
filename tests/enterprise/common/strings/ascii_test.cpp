/*
 * Checks the two conversions between narrow and UTF-16 strings, which map unit by unit without any
 * decoding. Null gives null, while an empty string gives an allocated, terminated one.
 */
#include "enterprise/common/strings/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AsciiTest, CopyAsciiToWideKeepsEveryByteValue) {
    EXPECT_EQ(Common::CopyAsciiToWide(nullptr), nullptr);
    const auto empty = Common::CopyAsciiToWide("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    const auto wide = Common::CopyAsciiToWide("a\x7F\x80\xE9\xFF");
    EXPECT_EQ(std::u16string(wide.get()), u"a\u007F\u0080\u00E9\u00FF");
}

TEST(AsciiTest, UnicodeToAsciiKeepsTheLowByteOfEachUnit) {
    EXPECT_EQ(Common::UnicodeToAscii(nullptr), nullptr);
    const auto empty = Common::UnicodeToAscii(u"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    // U+0131 loses its high byte and becomes 0x31, U+2032 becomes 0x32.
    const auto narrow = Common::UnicodeToAscii(u"a\u00E9\u0131\u2032");
    EXPECT_EQ(std::string(narrow.get()), "a\xE9\x31\x32");
}

}  // namespace
