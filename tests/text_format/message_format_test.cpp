// The TextFormat message format: arguments of every kind, index forms, names and the echo of
// bad placeholders.
#include "text_format/message_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/time/date_time.h"
#include "core/common/time/time_format.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"
#include "text_format/error_format.h"
#include "text_format/message_format_detail.h"

namespace {

using test_support::AssertCapture;
using test_support::AssertReport;
using TextFormat::Value;

// Makes a new formatter for each call, so nothing kept from an earlier pattern can influence the
// result. Tests of kept state hold on to one formatter themselves.
std::u16string Format(const std::u16string& pattern, const std::vector<Value>& values) {
    return TextFormat::CreateMessageFormat()->Format(pattern, values.data(),
                                                     static_cast<uint32_t>(values.size()));
}

// A fixed UTC time, so the texts a test expects and the texts it gets describe the same instant.
Common::DateTime SomeTime() {
    Common::DateTime time;
    time.Set(Common::DateTime::kUtc, 2024, 7, 1, 18, 5, 9, 0);
    return time;
}

// With no subformat named, the kind of the value decides the rendering: the double is grouped as
// 1,234.5, the time takes the short date and time, and the error goes through the error format.
TEST(TextFormatMessageFormatTest, RendersEveryKindOfValue) {
    const Common::Error error(0x40001, u"Broken.", COMMON_ERROR_SITE("text_format/t", "F", 3));
    std::u16string short_time;
    // The expected time text comes from TimeFormat itself, so the test does not depend on how the
    // locale writes it. The assertion stops the test if nothing was written, because an empty text
    // would make the comparison below meaningless.
    ASSERT_NE(Common::TimeFormat::Create(0, 2)->Format(SomeTime(), short_time), 0u);
    // Index 2 holds 2^63, one above the largest int64_t. The first pattern leaves it out because
    // rendering it raises a report, and that part of the test expects none.
    const std::vector<Value> values = {1234.5,  int64_t{-42}, uint64_t{1} << 63,
                                       u"text", SomeTime(),   error};
    AssertCapture capture;
    EXPECT_EQ(
        Format(u"{0}|{1}|{3}|{4}|{5}", values),
        u"1,234.5|-42|text|" + short_time + u"|" + TextFormat::CreateErrorFormat()->Format(error));
    EXPECT_TRUE(capture.Reports().empty());
    // The unsigned values from 2^63 on are reported and written as plain digits.
    EXPECT_EQ(Format(u"{2}", values), u"9223372036854775808");
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{AssertReport("false", "text_format/number_format_icu", 55)});
}

// Only indexes 0 and 1 exist here. An index may be decimal, hex with a leading 0x or a trailing h,
// and may have blanks around it. An index that cannot be used is given back in its braces with one
// report, whereas a good index with an unknown subformat name gives no text at all, as in "<>".
TEST(TextFormatMessageFormatTest, ReadsIndexesAndEchoesBadOnes) {
    const std::vector<Value> values = {u"a", u"b"};
    const struct {
        std::u16string pattern;
        std::u16string expected;
        size_t reports;
    } cases[] = {
        {u"{0x1}", u"b", 0},
        {u"{1h}", u"b", 0},
        {u"{ 1 }", u"b", 0},
        {u"{0X1}-{1H}", u"b-b", 0},
        {u"{-1}", u"{-1}", 1},
        {u"x{}y", u"x{}y", 1},
        {u"{2}", u"{2}", 1},
        {u"{5,number,integer}", u"{5}", 1},  // name and style are not echoed
        {u"{1x}", u"{1x}", 1},
        {u"{99999999999999999999}", u"{99999999999999999999}", 1},
        {u"a}b,c", u"a}b,c", 0},
        {u"\uF800{0}\uF800 {0}", u"{0} a", 0},
        {u"{0,\tchoice\t,0#x}", u"", 1},  // only blanks are trimmed from names
        {u"{0, ellipsis ,5}", u"a", 0},
        {u"<{0,unknown}>", u"<>", 1},
    };
    for (const auto& c : cases) {
        // A new capture for each row keeps the report counts apart.
        AssertCapture capture;
        EXPECT_EQ(Format(c.pattern, values), c.expected)
            << std::string(c.pattern.begin(), c.pattern.end());
        const std::vector<std::string> reports = capture.Reports();
        EXPECT_EQ(reports.size(), c.reports) << std::string(c.pattern.begin(), c.pattern.end());
        // A report may come from two places in message_format_impl, numbered 77 and 90. The
        // expected number is picked from the report itself, so either passes and any other fails.
        for (const std::string& report : reports)
            EXPECT_EQ(report, AssertReport("false", "text_format/message_format_impl",
                                           report.find("line 77") != std::string::npos ? 77 : 90));
    }
}

// The inner {0} becomes part of the text that the choice gives. For 5 the entry "1<" holds and
// yields "5 seconds"; for 1 the entry "1#" yields "1 second".
TEST(TextFormatMessageFormatTest, FormatsNestedPlaceholdersFirst) {
    const std::u16string pattern = u"Remaining: {0, choice, 0#|1#1 second|1<{0} seconds}";
    EXPECT_EQ(Format(pattern, {int64_t{5}}), u"Remaining: 5 seconds");
    EXPECT_EQ(Format(pattern, {int64_t{1}}), u"Remaining: 1 second");
    // The entry "0#" holds but has no text, so the search goes on. Neither later entry holds for
    // 0, and nothing is added.
    EXPECT_EQ(Format(pattern, {int64_t{0}}), u"Remaining: ");
    // With no values index 0 is out of range, so the placeholder stays readable in the output.
    EXPECT_EQ(Format(u"Continue OS booting in {0} seconds...", {}),
              u"Continue OS booting in {0} seconds...");
}

// Two styles of one subformat stand in the same pattern, so a time format kept for the full style
// must not serve the short one.
TEST(TextFormatMessageFormatTest, KeepsItsSubformatsAcrossCalls) {
    const auto format = TextFormat::CreateMessageFormat();
    const Value values[] = {SomeTime(), int64_t{3}};
    std::u16string full;
    std::u16string brief;
    ASSERT_NE(Common::TimeFormat::Create(3, 0)->Format(SomeTime(), full), 0u);
    ASSERT_NE(Common::TimeFormat::Create(0, 0)->Format(SomeTime(), brief), 0u);
    // The first round creates what the formatter keeps, and the second has to give the same texts
    // from it.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(format->Format(u"{0,date,full}/{0,date,short}", values, 2), full + u"/" + brief);
        EXPECT_EQ(format->Format(u"{1,concord,0#file|1#files}", values, 2), u"files");
    }
}

// The options of a choice are read once and kept, also past the number of texts that the
// formatter keeps: each call gives what a new formatter gives, reports included.
TEST(TextFormatMessageFormatTest, KeptChoiceOptionsChooseAsReadOnes) {
    // The first pattern has a limit that is no number, so its reports can be compared too. In the
    // second the quote marks make "|" part of the text, giving "a|b" rather than a new entry.
    std::vector<std::u16string> patterns = {u"{0,choice,x#bad|1#one|1<more}",
                                            u"{0,choice,1#one|2<\uF800a|b\uF800}"};
    // Each i gives a different option text. ChoiceSubformat::SelectEntry empties its map once it
    // holds kKeptOptions of them, so many different texts are needed to get there.
    for (int i = 0; i < 70; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string n(digits.begin(), digits.end());
        patterns.push_back(u"{0,choice,0#zero|" + n + u"#at " + n + u"|" + n + u"<above " + n +
                           u"}");
    }
    const auto kept = TextFormat::CreateMessageFormat();
    for (int round = 0; round < 2; ++round) {
        for (const std::u16string& pattern : patterns) {
            // These values fall below, on and above the limits. For the pattern with n = 5, the
            // value 0 gives "zero", 1 gives nothing, 5 gives "at 5" and 69 gives "above 5".
            for (const int64_t number : {0, 1, 5, 69}) {
                const Value value = number;
                std::vector<std::string> reports[2];
                std::u16string texts[2];
                {
                    // Each capture has its own block, so the first has ended before the second
                    // formatter runs and the two lists of reports do not mix.
                    AssertCapture capture;
                    texts[0] = TextFormat::CreateMessageFormat()->Format(pattern, &value, 1);
                    reports[0] = capture.Reports();
                }
                {
                    AssertCapture capture;
                    texts[1] = kept->Format(pattern, &value, 1);
                    reports[1] = capture.Reports();
                }
                const std::string shown(pattern.begin(), pattern.end());
                EXPECT_EQ(texts[1], texts[0]) << shown << " " << number;
                EXPECT_EQ(reports[1], reports[0]) << shown << " " << number;
            }
        }
    }
    const Value five = int64_t{5};
    // The two fixed patterns come first, so the pattern for n is at index 2 + n.
    EXPECT_EQ(kept->Format(patterns[2 + 5], &five, 1), u"at 5");
    EXPECT_EQ(kept->Format(patterns[2 + 4], &five, 1), u"above 4");
    AssertCapture capture;
    // This pattern was already read in the loop above. Its limit is kept as text and converted at
    // each selection, which is why the report comes again.
    EXPECT_EQ(kept->Format(patterns[0], &five, 1), u"more");
    EXPECT_EQ(capture.Reports().size(), 1u) << "a limit that is no number is reported each time";
}

}  // namespace

// The formatter keeps the patterns it has read; a kept pattern gives the texts and the reports
// that reading it anew gives.
TEST(TextFormatMessageFormatTest, KeptPatternsFormatAsReadOnes) {
    // Twenty levels of braces are more than ParsePattern keeps (16 are kept, 17 are not), so this
    // pattern has to be read at each call.
    const std::u16string deep = std::u16string(20, u'{') + u"0" + std::u16string(20, u'}');
    // Patterns that can be kept are mixed with some that cannot, such as the one with the unit
    // U+FFFF. In the third, nested text supplies an index and a subformat name: {3} renders as
    // "choice".
    const std::u16string patterns[] = {
        u"Copied {0} files to {1}: {2, choice, 0#no errors|1#one error|1<{2} errors}.",
        u"{2,choice,0#Nothing|1#One|1<{2} items} in \uF800{\uF800{1}\uF800}\uF800",
        u"{{1},number}|{0,{3}}|{{2}}|{0,choice,0<{1,ellipsis,-6}|}x",
        u"ab{1,ellipsis,-8}|{0,choice,0<[{1,ellipsis,-5}]}",
        u"open {0,choice,{9}x",  // unfinished: the nested placeholder is still rendered
        u"marker \uFFFF {0}",
        deep,
        u"{0,date}{0,date,short}{0,date}",
        u"{9}{}{0,nothing}{0,\tnumber}",
        u"",
    };
    const std::vector<Value> values = {int64_t{3}, u"abc", SomeTime(), u"choice"};
    const auto kept = TextFormat::CreateMessageFormat();
    // In the first round each pattern is new to the kept formatter; the later rounds meet what the
    // earlier ones left behind.
    for (int round = 0; round < 3; ++round) {
        for (const std::u16string& pattern : patterns) {
            std::vector<std::string> reports[2];
            std::u16string texts[2];
            {
                AssertCapture capture;
                // The expected side comes from a new reading formatter at each call, so it cannot
                // share a mistake that lies in kept state.
                texts[0] = TextFormat::detail::CreateReadingMessageFormat()->Format(
                    pattern, values.data(), static_cast<uint32_t>(values.size()));
                reports[0] = capture.Reports();
            }
            {
                AssertCapture capture;
                texts[1] =
                    kept->Format(pattern, values.data(), static_cast<uint32_t>(values.size()));
                reports[1] = capture.Reports();
            }
            const std::string shown(pattern.begin(), pattern.end());
            EXPECT_EQ(texts[1], texts[0]) << shown;
            EXPECT_EQ(reports[1], reports[0]) << shown;
        }
    }
}
