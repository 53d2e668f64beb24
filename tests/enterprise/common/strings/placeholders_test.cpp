#include "enterprise/common/strings/placeholders.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string pattern;
    std::vector<std::string> arguments;
    std::string result;
};

const Case kCases[] = {
    {"{0}-{1}", {"a", "{0}"}, "a-{0}"},  // inserted text is not scanned again
    {"x{2}y{0}", {"a"}, "x{2}y{0}"},     // the search stops at the first missing argument
    {"{a}{0}", {"z"}, "{a}z"},
    {"{}{0}", {"z"}, "{}z"},
    {"{ 1}{0}", {"z"}, "{ 1}z"},
    {"{00}/{01}", {"a", "b"}, "a/b"},
    {"{0", {"a"}, "{0"},  // digits run to the end of the text
    {"{0x}{0}", {"a"}, "{0x}a"},
    {"{{0}}", {"a"}, "{a}"},
    {"no placeholder", {"a"}, "no placeholder"},
    {"{1}{0}{1}", {"", "bb"}, "bbbb"},
    {"{4294967296}{0}", {"a"}, "{4294967296}{0}"},  // no wrap onto argument 0
    {"", {}, ""},
};

TEST(PlaceholdersTest, NarrowAndUtf16FormsReplaceTheSame) {
    for (const auto& c : kCases) {
        EXPECT_EQ(Common::FormatPlaceholders(c.pattern, c.arguments), c.result) << c.pattern;
        std::vector<std::u16string> wide_arguments;
        for (const auto& a : c.arguments) wide_arguments.emplace_back(a.begin(), a.end());
        const std::u16string wide_pattern(c.pattern.begin(), c.pattern.end());
        const std::u16string wide_result(c.result.begin(), c.result.end());
        EXPECT_EQ(Common::FormatPlaceholdersW(wide_pattern, wide_arguments), wide_result)
            << c.pattern;
    }
}

TEST(PlaceholdersTest, Utf16ArgumentsAreInsertedWhole) {
    EXPECT_EQ(Common::FormatPlaceholdersW(u"\u00AB{0}\u00BB", {u"\u20AC\xD83D\xDE00"}),
              u"\u00AB\u20AC\xD83D\xDE00\u00BB");
    // A digit lookalike beyond ASCII (U+0660, Arabic-Indic zero) is not a digit.
    EXPECT_EQ(Common::FormatPlaceholdersW(u"{\u0660}", {u"a"}), u"{\u0660}");
}

}  // namespace
