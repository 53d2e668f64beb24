// Which patterns the formatter keeps read, and how: literal pieces and placeholders, nested
// ones by number.
#include "text_format/parsed_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TextFormat::ParsedPattern;
using TextFormat::ParsePattern;

TEST(TextFormatParsedPatternTest, KeepsPiecesAndNestedPlaceholders) {
    ParsedPattern parsed;
    ASSERT_TRUE(ParsePattern(u"a{0}b{1,choice,0<{2} x}\uF800{\uF800", parsed));
    ASSERT_EQ(parsed.pieces.size(), 5u);
    EXPECT_EQ(parsed.pieces[0].text, u"a");
    EXPECT_EQ(parsed.pieces[1].placeholder, 0u);
    EXPECT_EQ(parsed.pieces[2].text, u"b");
    EXPECT_EQ(parsed.pieces[3].placeholder, 2u);  // the nested one is completed first
    EXPECT_EQ(parsed.pieces[4].text, u"{");
    ASSERT_EQ(parsed.placeholders.size(), 3u);
    EXPECT_FALSE(parsed.placeholders[0].nested);
    EXPECT_EQ(parsed.placeholders[1].segments[TextFormat::SEGMENT_ARGUMENT], u"2");
    EXPECT_TRUE(parsed.placeholders[2].nested);
    EXPECT_EQ(parsed.placeholders[2].count, 4);
    EXPECT_EQ(parsed.placeholders[2].segments[TextFormat::SEGMENT_STYLE],
              std::u16string(u"0<") + TextFormat::kPlaceholderMarker + u'\u0001' + u" x");
}

TEST(TextFormatParsedPatternTest, LeavesSomePatternsToBeReadEachTime) {
    const std::u16string nested_deep = std::u16string(17, u'{') + u"0" + std::u16string(17, u'}');
    const std::u16string nested_16 = std::u16string(16, u'{') + u"0" + std::u16string(16, u'}');
    const struct {
        std::u16string pattern;
        bool kept;
    } cases[] = {
        {u"", true},
        {u"plain", true},
        {u"x\uFFFFy", false},       // the marker unit
        {u"{0,choice,{1}", false},  // an unfinished placeholder around a nested one
        {u"{0,choice", true},       // unfinished, nothing nested: given back as written
        {nested_16, true},
        {nested_deep, false},
    };
    for (const auto& c : cases) {
        ParsedPattern parsed;
        EXPECT_EQ(ParsePattern(c.pattern, parsed), c.kept) << c.pattern.size();
    }
}

}  // namespace
