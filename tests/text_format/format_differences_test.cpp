// Where the TextFormat message format and the processor message format read the same pattern
// differently: each case formats one pattern with both, over the same values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/time/date_time.h"
#include "core/common/time/time_format.h"
#include "processor/date_format_icu.h"
#include "processor/format/message_format.h"
#include "processor/variant.h"
#include "tests/processor/format/format_test_text.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"
#include "text_format/message_format.h"

namespace {

using test_support::AssertCapture;

// One argument in both libraries' forms.
struct Argument {
    Processor::Variant processor;
    TextFormat::Value text_format;
};

Argument Integer(int64_t value) { return {Processor::Variant::FromLong64(value), value}; }
// The length is passed on, so a NUL inside the text does not end it.
Argument String(const std::u16string& value) {
    return {Processor::Variant::FromString(
                icu::UnicodeString(value.data(), static_cast<int32_t>(value.size()))),
            value};
}

// One pattern with the text and the count of assertion reports expected from either library;
// difference labels the row in failure messages.
struct Case {
    const char* difference;
    std::u16string pattern;
    std::vector<Argument> arguments;
    std::u16string processor;
    size_t processor_reports;
    std::u16string text_format;
    size_t text_format_reports;
};

struct Result {
    std::u16string text;
    size_t reports;
};

Result FormatWithProcessor(const Case& c) {
    std::vector<Processor::Variant> values;
    for (const Argument& argument : c.arguments) values.push_back(argument.processor);
    // Opened before the format is created, so reports from creation as well as formatting are
    // counted. It ends with this call, so the other library's run has a count of its own.
    AssertCapture capture;
    const auto format = Processor::CreateMessageFormat();
    const std::u16string text = textfmt_tests::FormatMessage(*format, c.pattern, values);
    return {text, capture.Reports().size()};
}

Result FormatWithTextFormat(const Case& c) {
    std::vector<TextFormat::Value> values;
    for (const Argument& argument : c.arguments) values.push_back(argument.text_format);
    AssertCapture capture;
    const std::u16string text = TextFormat::CreateMessageFormat()->Format(
        c.pattern, values.data(), static_cast<uint32_t>(values.size()));
    return {text, capture.Reports().size()};
}

void ExpectDifferences(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Result processor = FormatWithProcessor(c);
        const Result text_format = FormatWithTextFormat(c);
        EXPECT_EQ(processor.text, c.processor) << c.difference;
        EXPECT_EQ(processor.reports, c.processor_reports) << c.difference;
        EXPECT_EQ(text_format.text, c.text_format) << c.difference;
        EXPECT_EQ(text_format.reports, c.text_format_reports) << c.difference;
    }
}

TEST(TextFormatDifferencesTest, IndexesNamesAndStyles) {
    const std::vector<Argument> ab = {String(u"a"), String(u"b")};
    // The processor takes the leading decimal digits of an index: 0x1 gives 0 and 1x gives 1.
    // TextFormat reads 0x1 as 1, and leaves {1x} and {} in the output as they stand, with one
    // report. It also trims the blanks around hex, so 255 becomes FF, while the processor writes
    // plain 255.
    ExpectDifferences({
        {"index in hexadecimal", u"{0x1}", ab, u"a", 0, u"b", 0},
        {"index with a suffix letter", u"{1x}", ab, u"b", 0, u"{1x}", 1},
        {"empty index", u"{}", ab, u"a", 1, u"{}", 1},
        {"style trimming", u"{0,number, hex }", {Integer(255)}, u"255", 0, u"FF", 0},
        {"size style", u"{0,size,kb}", {Integer(2048)}, u"2 KB", 0, u"2 KB", 1},
    });
}

TEST(TextFormatDifferencesTest, Subformats) {
    const std::u16string word(30, u'w');
    // TextFormat goes on past an empty choice entry to the next match. Width 0x0A is 10 to it:
    // "hello " plus three dots fits, while a first word of 30 letters is cut to 7 plus the dots.
    // 3723004 ms is 1 h 2 min 3 s and 4 ms. TextFormat keeps the low 32 bits of a span, so 2^32 +
    // 61000 ms reads as 61 s; the processor sees 4295028 s, which is 1193 h 3 min 48 s.
    ExpectDifferences({
        // The processor counts an entry as chosen by the whole output's length.
        {"choice of an empty entry", u"x{0,choice,0#|0#zero}", {Integer(0)}, u"x", 0, u"xzero", 0},
        {"ellipsis padding", u"{0,ellipsis,-6}|", {String(u"abc")}, u"abc|", 0, u"abc   |", 0},
        {"ellipsis width in hexadecimal",
         u"{0,ellipsis,0x0A}",
         {String(u"hello big world")},
         u"hello big world",
         0,
         u"hello ...",
         0},
        {"ellipsis of a long first word",
         u"{0,ellipsis,10}",
         {String(word)},
         u"wwwwwww...",
         0,
         u"wwwwwww...",
         0},
        {"time span fields", u"{0,time_span}", {Integer(3723004)}, u"01:02:03", 0, u"1:2:3", 0},
        {"time span of 2^32 ms and more",
         u"{0,time_span}",
         {Integer(4294967296 + 61000)},
         u"1193:03:48",
         0,
         u"0:1:1",
         0},
    });
}

TEST(TextFormatDifferencesTest, DatesAndErrors) {
    Common::DateTime time;
    time.Set(Common::DateTime::kUtc, 2024, 7, 1, 18, 5, 9, 0);
    // The processor's date is a double, GetTime scaled by 1000; TextFormat takes the DateTime
    // itself.
    const Argument date = {
        Processor::Variant::FromDate(static_cast<double>(time.GetTime()) * 1000.0), time};
    // Expected dates come from the formatters themselves, so the rows check which style number a
    // pattern selects and do not depend on ICU's wording.
    const auto processor_text = [&](int32_t style) {
        Processor::String text;
        Processor::DateFormatICU(0, style).Format(text, static_cast<double>(time.GetTime()) * 1000);
        return textfmt_tests::Text(text);
    };
    const auto text_format_text = [&](int32_t style) {
        std::u16string text;
        Common::TimeFormat::Create(style, Common::TimeFormat::kDate)->Format(time, text);
        return text;
    };
    const Argument empty_error = {Processor::Variant::FromError(Common::Error()), Common::Error()};
    // TextFormat uses style 3 both without a style name and for medium, where it also reports
    // once; the processor uses 0 and 1. For an error the processor writes a text under a bare {0}
    // but nothing under the error format, while TextFormat writes the same text for both.
    ExpectDifferences({
        {"date without a style", u"{0,date}", {date}, processor_text(0), 0, text_format_text(3), 0},
        {"medium date", u"{0,date,medium}", {date}, processor_text(1), 0, text_format_text(3), 1},
        {"error text",
         u"{0}",
         {empty_error},
         u"\n\n    Error code: 0x0\n     : (0)",
         0,
         u"\n    Error: 0x0\n    Tag: 0x0",
         0},
        {"error without a style",
         u"{0,error}",
         {empty_error},
         u"",
         0,
         u"\n    Error: 0x0\n    Tag: 0x0",
         0},
    });
}

}  // namespace
