#include "enterprise/common/strings/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(WildcardTest, MatchesTheWholeTextWithPercentAndUnderscore) {
    const struct {
        std::u16string text;
        std::u16string pattern;
        bool match;
    } kCases[] = {
        {u"xyz", u"x%", true},
        {u"xyz", u"x_z", true},
        {u"xy", u"x_z", false},
        {u"xyx", u"%x", true},
        {u"", u"%", true},
        {u"", u"%%", true},
        {u"x", u"", true},
        {u"", u"", true},
        {u"", u"_", false},
        {u"x", u"x", true},
        {u"xy", u"x", false},
        {u"x", u"xy", false},
        {u"X", u"x", false},  // exact comparison
        {u"abcabd", u"%abd", true},
        {u"abcabc", u"a%c%c", true},
        {u"abcab", u"a%c%c", false},
        {u"mississippi", u"m%iss%pi", true},
        {u"mississippi", u"m%iss%px", false},
        {u"a%b", u"a%b", true},
        {u"\xD83D\xDE00", u"__", true},  // units, not code points
        {u"\xD83D\xDE00", u"_", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Common::MatchWildcard(c.text, c.pattern, u'%', u'_'), c.match)
            << std::string(c.text.begin(), c.text.end()) << " ~ "
            << std::string(c.pattern.begin(), c.pattern.end());
    }
    EXPECT_TRUE(Common::MatchWildcard(u"a.b", u"*.?", u'*', u'?'));
}

}  // namespace
