#include "processor/format/message_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace Processor
