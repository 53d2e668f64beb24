#include "processor/format/message_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processor/format/message_format_detail.h"
#include "processor/format/message_format_impl.h"
#include "tests/processor/format/format_test_text.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"

namespace Processor {
namespace {

using textfmt_tests::FormatMessage;
using textfmt_tests::ReportedChecks;
using textfmt_tests::Text;

constexpr char kImpl[] = "processor/format/message_format_impl";

struct Case {
    const char16_t* pattern;
    std::vector<Variant> args;
    const char16_t* expected;
    std::vector<std::string> checks;  // the assertion reports, "expression @ file"
};

TEST(ProcessorMessageFormatTest, ReadsPlaceholdersAndDispatchesThem) {
    const std::string noIndex = std::string("!segments[SEGMENT_ARGUMENT].empty() @ ") + kImpl;
    const std::string unknown = std::string("false @ ") + kImpl;
    const Case cases[] = {
        {u"Continue OS booting in {0} seconds...",
         {Variant::FromString(u"5")},
         u"Continue OS booting in 5 seconds...",
         {}},
        {u"Continue OS booting in {0} seconds...",
         {},
         u"Continue OS booting in {0} seconds...",
         {}},
        // An index past the arguments is echoed without its name and style.
        {u"a{5,number,hex}b", {Variant::FromLong(1), Variant::FromLong(2)}, u"a{5}b", {}},
        {u"{-1}", {Variant::FromLong(1)}, u"{-1}", {}},
        {u"{ 1x,number}", {Variant::FromLong(0), Variant::FromLong(7)}, u"7", {}},
        {u"{}", {Variant::FromString(u"zero")}, u"zero", {noIndex}},
        {u"{1}{0}", {Variant::FromString(u"a"), Variant::FromString(u"b")}, u"ba", {}},
        {u"a}b, c", {}, u"a}b, c", {}},
        {u"\uF800{0}\uF800", {Variant::FromLong(3)}, u"{0}", {}},
        {u"Remaining: {0, choice, 0#|1#1 second|1<{0} seconds}",
         {Variant::FromLong(5)},
         u"Remaining: 5 seconds",
         {}},
        {u"Remaining: {0, choice, 0#|1#1 second|1<{0} seconds}",
         {Variant::FromLong(1)},
         u"Remaining: 1 second",
         {}},
        {u"Remaining: {0, choice, 0#|1#1 second|1<{0} seconds}",
         {Variant::FromLong(0)},
         u"Remaining: ",
         {}},
        // An unknown name appends nothing; the text around it stays.
        {u"a{0,nosuch}b", {Variant::FromLong(1)}, u"ab", {unknown}},
        // Names are trimmed but compared case-sensitively.
        {u"{0,\tnumber }", {Variant::FromLong(1234)}, u"1,234", {}},
        {u"{0,Number}", {Variant::FromLong(1)}, u"", {unknown}},
        // The pattern ends inside a placeholder: the text before it and the placeholder as
        // written.
        {u"a{0}b{0,number", {Variant::FromLong(1)}, u"a1b{0,number", {}},
    };
    const auto format = CreateMessageFormat();
    for (const Case& c : cases) {
        test_support::AssertCapture capture;
        EXPECT_EQ(FormatMessage(*format, c.pattern, c.args), c.expected)
            << textfmt_tests::Utf8(c.pattern);
        EXPECT_EQ(ReportedChecks(capture), c.checks) << textfmt_tests::Utf8(c.pattern);
    }
}

TEST(ProcessorMessageFormatTest, FormatAppendsAndReturnsTheLength) {
    const auto format = CreateMessageFormat();
    const Variant arg = Variant::FromString(u"x");
    String out(u"> ");
    EXPECT_EQ(format->Format(out, String(u"[{0}]"), &arg, 1), 5);
    EXPECT_EQ(format->Format(out, String(u"[{0}]"), &arg, 1), 8);
    EXPECT_EQ(Text(out), u"> [x][x]");
}

TEST(ProcessorMessageFormatTest, FormatToBufferTruncatesAndReturnsTheFullLength) {
    const auto format = CreateMessageFormat();
    const Variant arg = Variant::FromString(u"world");
    const std::u16string pattern = u"hello {0}!";
    const int32_t length = static_cast<int32_t>(pattern.size());
    UChar buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(format->FormatToBuffer(buffer, 16, pattern.data(), length, &arg, 1), 12);
    EXPECT_EQ(std::u16string(buffer), u"hello world!");
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(format->FormatToBuffer(buffer, 5, pattern.data(), length, &arg, 1), 12);
    EXPECT_EQ(std::u16string(buffer, 6), u"hello#");  // no room for the terminating zero
    // A pattern given by length: the units after it are not read.
    EXPECT_EQ(format->FormatToBuffer(buffer, 16, pattern.data(), 6, &arg, 1), 6);
    EXPECT_EQ(std::u16string(buffer), u"hello ");
}

// A subformat registered under a name already present replaces the earlier one.
TEST(ProcessorMessageFormatTest, RegisteringANameAgainReplacesTheSubformat) {
    struct Upper : SubformatBase {
        int32_t Format(const Variant& value, String& out, const Segments& segments) override {
            out.append(value.AsString().toUpper()).append(segments[SEGMENT_STYLE]);
            return out.length();
        }
    };
    MessageFormatImpl format;
    const std::vector<Variant> args = {Variant::FromString(u"ab")};
    EXPECT_EQ(FormatMessage(format, u"{0,number,x}", args), u"");
    format.Register(String(u"number"), std::make_unique<Upper>());
    EXPECT_EQ(FormatMessage(format, u"{0,number,x}", args), u"ABx");
    // Also for a pattern formatted before, whose choice was decided from its entries.
    const std::u16string choice = u"{0,choice,0#none|2#{0}}";
    EXPECT_EQ(FormatMessage(format, choice, args), u"ab");
    format.Register(String(u"choice"), std::make_unique<Upper>());
    EXPECT_EQ(FormatMessage(format, choice, args), u"AB0#none|2#ab");
}

// A conversion that throws passes through; what was formatted before stays in the output.
TEST(ProcessorMessageFormatTest, ConversionErrorsPassThrough) {
    const auto format = CreateMessageFormat();
    const Variant args[] = {Variant::FromVariantTag()};
    String out;
    EXPECT_THROW(format->Format(out, String(u"before {0,ellipsis,5} after"), args, 1),
                 Variant::Error);
    EXPECT_EQ(Text(out), u"before ");
}

// What one call gives: the text, or that it threw, and the assertion reports.
struct Outcome {
    std::u16string text;
    bool threw = false;
    std::vector<std::string> reports;
    bool operator==(const Outcome& other) const {
        return text == other.text && threw == other.threw && reports == other.reports;
    }
};

Outcome FormatOnce(MessageFormat& format, const std::u16string& pattern,
                   const std::vector<Variant>& args) {
    Outcome outcome;
    test_support::AssertCapture capture;
    String out;
    try {
        format.Format(out, String(pattern.data(), static_cast<int32_t>(pattern.size())),
                      args.data(), static_cast<int32_t>(args.size()));
    } catch (const Variant::Error&) {
        outcome.threw = true;
    }
    outcome.text = Text(out);
    outcome.reports = capture.Reports();
    return outcome;
}

// A kept pattern gives the texts, the errors and the reports that reading it anew gives, also
// where a choice is decided before its nested placeholders are formatted: values whose text
// would read as options ("|", a quote, a relation sign first, nothing at all), nested
// placeholders of other values or with subformats, values a choice cannot compare.
TEST(ProcessorMessageFormatTest, KeptPatternsFormatAsReadOnes) {
    std::u16string many;
    for (int i = 0; i < 70000; ++i) many += u"{0}";
    const std::u16string patterns[] = {
        u"Copied {1} files to {2}: {0, choice, 0#no errors|1#one error|1<{0} errors}.",
        u"{0,choice,0#Nothing|1#One item|1<{0} items} left of {1} in \uF800{\uF800{2}\uF800}\uF800",
        u"{0,choice,-1#minus|0#none|1<{ 0 } of {0}|5#five}",
        u"{0,choice,0#|1#one|1<{0}}",
        u"{0,choice,0<{0}#x|2#y}",
        u"{0,choice,{0}#x|1<y}",
        u"{0,choice,0#a\uF800|b\uF800|1<\uF800{0}|\uF800|3#c}",
        u"{0,choice,0#zero|1<{1} of {0}}",
        u"{0,choice,0#z|1<{0,number}|3#{0,ellipsis,3}}",
        u"{0,choice,0#z|1<{}}",
        u"{0, choice ,0#z|1<{0}} {0,concord,0#a|1#b {0}|2#c}",
        u"{3,choice,0#a|1<{3}}{0,choice,0#a|1<{9}}",
        u"{0,choice,0#a|1<b{0}c|2#never}",
        std::u16string(5000, u'x') + u"{0,choice,0#a|1<{0}}" + std::u16string(5000, u'y'),
        many,
    };
    const std::vector<std::vector<Variant>> values = {
        {Variant::FromLong(0), Variant::FromString(u"a"), Variant::FromString(u"/tmp")},
        {Variant::FromLong(1), Variant::FromLong(7), Variant::FromString(u"/tmp")},
        {Variant::FromLong(3), Variant::FromLong(1234567), Variant::FromString(u"x")},
        {Variant::FromLong(-5), Variant::FromString(u""), Variant::FromString(u"")},
        {Variant::FromDouble(2.5), Variant::FromString(u"a"), Variant::FromString(u"b")},
        {Variant::FromString(u"a|5#x"), Variant::FromString(u"a"), Variant::FromString(u"b")},
        {Variant::FromString(u"#3"), Variant::FromString(u"a"), Variant::FromString(u"b")},
        {Variant::FromString(u"\uF800q"), Variant::FromString(u"a"), Variant::FromString(u"b")},
        {Variant::FromString(u""), Variant::FromString(u"a"), Variant::FromString(u"b")},
        {Variant::FromBool(true), Variant::FromString(u"a"), Variant::FromString(u"b")},
        {Variant::FromBinary(nullptr), Variant::FromString(u"a"), Variant::FromString(u"b")},
        {Variant::FromVariantTag(), Variant::FromString(u"a"), Variant::FromString(u"b")},
    };
    const auto kept = CreateMessageFormat();
    const auto reading = detail::CreateReadingMessageFormat();
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string& pattern : patterns) {
            for (size_t i = 0; i < values.size(); ++i) {
                SCOPED_TRACE(textfmt_tests::Utf8(pattern.substr(0, 80)) + " values " +
                             std::to_string(i));
                const Outcome expected = FormatOnce(*reading, pattern, values[i]);
                const Outcome outcome = FormatOnce(*kept, pattern, values[i]);
                EXPECT_EQ(textfmt_tests::Utf8(outcome.text), textfmt_tests::Utf8(expected.text));
                EXPECT_EQ(outcome.threw, expected.threw);
                EXPECT_EQ(outcome.reports, expected.reports);
            }
        }
    }
}

// A long pattern given again in the same string is known by its buffer; once the string is
// changed, or an alias of another buffer is given, it is read again.
TEST(ProcessorMessageFormatTest, ALongPatternChangedInPlaceIsReadAgain) {
    const auto format = CreateMessageFormat();
    const Variant arg = Variant::FromLong(2);
    std::u16string units = std::u16string(100, u'x') + u"{0,choice,1#one|1<{0} many}";
    String pattern(units.data(), static_cast<int32_t>(units.size()));
    const auto formatted = [&](const String& text) {
        String out;
        format->Format(out, text, &arg, 1);
        return Text(out);
    };
    const std::u16string many = std::u16string(100, u'x') + u"2 many";
    EXPECT_EQ(formatted(pattern), many);
    EXPECT_EQ(formatted(pattern), many);
    pattern.setCharAt(0, u'y');
    EXPECT_EQ(formatted(pattern), u"y" + many.substr(1));
    pattern.findAndReplace(String(u"many"), String(u"more"));
    EXPECT_EQ(formatted(pattern), u"y" + std::u16string(99, u'x') + u"2 more");
    // Aliases of a buffer that changes behind the strings' backs.
    const String aliases[] = {
        String(units.data(), static_cast<int32_t>(units.size()),
               static_cast<int32_t>(units.size())),
        String(false, units.data(), static_cast<int32_t>(units.size())),
    };
    for (const String& alias : aliases) {
        units[1] = u'x';
        EXPECT_EQ(formatted(alias), many);
        units[1] = u'z';
        EXPECT_EQ(formatted(alias), u"xz" + many.substr(2));
    }
}

}  // namespace
}  // namespace Processor
