#include "enterprise/common/strings/trim.h"

#include <gtest/gtest.h>

namespace {

TEST(TrimTest, TrimsAsciiWhiteSpaceAtTheEnds) {
    const struct {
        std::string text;
        std::string left;
        std::string right;
        std::string both;
    } kCases[] = {
        {"  a b \t\n", "a b \t\n", "  a b", "a b"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"\v\fx\r", "x\r", "\v\fx", "x"},
        // UTF-8 bytes at the ends are never white space (0xA0 is no-break space in Latin-1).
        {"\xC2\xA0x\xA0", "\xC2\xA0x\xA0", "\xC2\xA0x\xA0", "\xC2\xA0x\xA0"},
    };
    for (const auto& c : kCases) {
        std::string left = c.text;
        std::string right = c.text;
        EXPECT_EQ(&Common::TrimLeft(left), &left);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(&Common::TrimRight(right), &right);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(Common::TrimString(c.text.data(), c.text.size()), c.both);
    }
    // Only the range counts.
    EXPECT_EQ(Common::TrimString(" ab ", 2), "a");
}

}  // namespace
