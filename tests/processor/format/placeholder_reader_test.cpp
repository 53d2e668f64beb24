#include "processor/format/placeholder_reader.h"

#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <string>

namespace Processor {
namespace {

// Renders each placeholder as "[count|seg1|seg2|...]", so the tests see what the reader hands
// over, for either string type.
template <typename Str>
struct EchoDispatch {
    void operator()(PlaceholderSegments<Str>& segments, int count, Str& out) {
        detail::AppendUnits(out, u"[", 1);
        const std::u16string number(1, static_cast<char16_t>(u'0' + count));
        detail::AppendUnits(out, number.data(), number.size());
        for (int i = 1; i < count; ++i) {
            detail::AppendUnits(out, u"|", 1);
            detail::AppendString(out, segments[i]);
        }
        detail::AppendUnits(out, u"]", 1);
    }
};

std::u16string ReadU16(const std::u16string& pattern) {
    std::u16string out = u">";
    EchoDispatch<std::u16string> dispatch;
    ReadPlaceholders(pattern.data(), pattern.size(), out, dispatch);
    return out;
}

std::u16string ReadIcu(const std::u16string& pattern) {
    icu::UnicodeString out(u">");
    EchoDispatch<icu::UnicodeString> dispatch;
    ReadPlaceholders(pattern.data(), pattern.size(), out, dispatch);
    return std::u16string(out.getBuffer(), static_cast<size_t>(out.length()));
}

struct Case {
    const char16_t* pattern;
    const char16_t* expected;  // after the ">" the output held before
};

const Case kCases[] = {
    {u"plain text", u"plain text"},
    {u"", u""},
    {u"a{0}b", u"a[2|0]b"},
    {u"{}", u"[2|]"},
    {u"{0,number,integer,#0.0}", u"[5|0|number|integer|#0.0]"},
    // Blanks are kept as written: trimming is each format's own rule.
    {u"{ 1 , choice , 0#x }", u"[4| 1 | choice | 0#x ]"},
    // A comma in the extra segment is dropped unless quoted.
    {u"{0,a,b,c,d,e}", u"[5|0|a|b|cde]"},
    {u"{0,a,b,\uF800c,d\uF800}", u"[5|0|a|b|\uF800c,d\uF800]"},
    // Literal braces and commas.
    {u"a}b,c", u"a}b,c"},
    {u"\uF800{0}\uF800 x", u"{0} x"},
    {u"it\uF800\uF800s", u"its"},
    // Quote marks stay in placeholder segments.
    {u"{0,choice,\uF800|\uF800}", u"[4|0|choice|\uF800|\uF800]"},
    // A nested placeholder is formatted into the segment being read.
    {u"R: {0, choice, 1<{0} s}.", u"R: [4|0| choice| 1<[2|0] s]."},
    {u"{0,x,{1,y,{2}}}", u"[4|0|x|[4|1|y|[2|2]]]"},
    {u"{0,x,a{1}b{2}c}", u"[4|0|x|a[2|1]b[2|2]c]"},
    // A pattern ending inside an open placeholder keeps the text before it and the
    // placeholder as written.
    {u"a{0}b{1,number", u"a[2|0]b{1,number"},
    {u"x{0,choice,1#{1", u"x{0,choice,1#{1"},
    {u"x{0,c,\uF800,", u"x{0,c,\uF800,"},
    {u"{", u"{"},
};

TEST(PlaceholderReaderTest, SplitsPatternsForBothStringTypes) {
    for (const Case& c : kCases) {
        const std::u16string expected = std::u16string(u">") + c.expected;
        EXPECT_EQ(ReadU16(c.pattern), expected) << std::u16string(c.pattern).size();
        EXPECT_EQ(ReadIcu(c.pattern), expected) << std::u16string(c.pattern).size();
    }
}

TEST(PlaceholderReaderTest, DeepNestingNeedsNoCallStack) {
    const size_t depth = 100000;
    std::u16string pattern(depth, u'{');
    pattern += u"0";
    pattern += std::u16string(depth, u'}');
    std::u16string out;
    size_t calls = 0;
    auto count = [&calls](PlaceholderSegments<std::u16string>&, int, std::u16string& into) {
        ++calls;
        into += u"x";
    };
    ReadPlaceholders(pattern.data(), pattern.size(), out, count);
    EXPECT_EQ(calls, depth);
    EXPECT_EQ(out, u"x");
}

}  // namespace
}  // namespace Processor
