/*
 * Tests formatting and parsing mostly by running time_format_helper as a child process, since a
 * process keeps the calendar locale it first chose. RunHelper sets the environment, passes the
 * commands and returns the printed lines, one for each command. The expected lines come from ICU
 * called directly in this process through IcuText, from fixed strings, or from feeding the
 * helper's own output back to it. The last test depends on no locale and calls TimeFormatIcu here.
 */
#include "core/common/time/time_format.h"

#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

#include "core/common/time/time_format_icu.h"
#include "tests/support/process_runner.h"
#include "tests/support/text_lines.h"

namespace {

using test_support::HelperPath;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::RunResult;

// ICU takes its default locale from LANG and its default zone from TZ when the process starts.
std::vector<std::string> RunHelper(const std::string& lang, const std::vector<std::string>& args) {
    RunOptions options;
    // LC_ALL and LC_MESSAGES outrank LANG, so inherited values would override the locale under
    // test.
    options.unset_env = {"LC_ALL", "LC_MESSAGES", "LANGUAGE"};
    options.set_env["LANG"] = lang;
    // Makes the helper's local times agree with the UTC texts of IcuText.
    options.set_env["TZ"] = "UTC";
    const RunResult r = RunProgram(HelperPath("time_format_helper"), args, options);
    // ASSERT_EQ cannot be used in a function that returns a value, so the lines are returned even
    // after a failure.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return test_support::SplitLines(r.out);
}

std::string Utf8(const icu::UnicodeString& text) {
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

// What ICU itself makes of 2024-07-01 14:05:09 UTC in `locale`.
std::string IcuText(const char* locale, icu::DateFormat::EStyle style, int kind) {
    // Kinds other than 0 and 1 give date and time, where the style applies to the date and the
    // time stays medium. The number in front is the length in UTF-16 units, not bytes, to match
    // the helper's output.
    const icu::Locale where(locale);
    std::unique_ptr<icu::DateFormat> format(
        kind == 0 ? icu::DateFormat::createDateInstance(style, where)
        : kind == 1
            ? icu::DateFormat::createTimeInstance(style, where)
            : icu::DateFormat::createDateTimeInstance(style, icu::DateFormat::kMedium, where));
    format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    icu::UnicodeString text;
    format->format(1719842709000.0, text);
    return std::to_string(text.length()) + " " + Utf8(text);
}

// Styles 7 and -1 must act like 0, and kind 5 like 2. One helper run per locale covers 6 styles
// times 4 kinds, 24 commands, and the lines are compared in that order.
TEST(TimeFormatTest, FormatsInTheStyleAndKindAsked) {
    const struct {
        int style;
        icu::DateFormat::EStyle icu_style;
    } styles[] = {{0, icu::DateFormat::kShort}, {1, icu::DateFormat::kMedium},
                  {2, icu::DateFormat::kLong},  {3, icu::DateFormat::kFull},
                  {7, icu::DateFormat::kShort}, {-1, icu::DateFormat::kShort}};
    const struct {
        const char* lang;
        const char* icu_locale;
    } locales[] = {{"en_US.UTF-8", "en_US"},
                   {"de_DE.UTF-8", "de_DE"},
                   {"ja_JP.UTF-8", "ja_JP"},
                   {"ru_RU.UTF-8", "ru_RU"},
                   {"C", "en_US_POSIX"}};
    for (const auto& locale : locales) {
        std::vector<std::string> args;
        std::vector<std::string> expected;
        for (const auto& style : styles) {
            for (int kind : {0, 1, 2, 5}) {
                for (const char* arg : {"format", "", "", "2024", "7", "1", "14", "5", "9"}) {
                    args.push_back(arg);
                }
                // The command just added has nine arguments, so its name is at size - 9, the style
                // at size - 8 and the kind at size - 7.
                args[args.size() - 8] = std::to_string(style.style);
                args[args.size() - 7] = std::to_string(kind);
                expected.push_back(IcuText(locale.icu_locale, style.icu_style, kind));
            }
        }
        EXPECT_EQ(RunHelper(locale.lang, args), expected) << locale.lang;
    }
}

// These literals depend on ICU's locale data, so another ICU release may need different ones.
// U+202F counts as one unit though it takes three bytes in UTF-8: 2:05, the space and PM make 7.
TEST(TimeFormatTest, FormatsKnownTextsOfIcu72) {
    const auto lines =
        RunHelper("en_US.UTF-8", {"format", "0", "0", "2024", "7", "1",  "14", "5", "9",  //
                                  "format", "1", "2", "2024", "7", "1",  "14", "5", "9",  //
                                  "format", "7", "1", "2024", "7", "1",  "14", "5", "9",  //
                                  "format", "3", "0", "2024", "2", "30", "0",  "0", "0"});
    const std::vector<std::string> expected = {
        "6 7/1/24",
        "23 Jul 1, 2024, 2:05:09\u202fPM",  // a narrow no-break space before PM
        "7 2:05\u202fPM",
        "21 Friday, March 1, 2024",  // the value was normalised first
    };
    EXPECT_EQ(lines, expected);
}

TEST(TimeFormatTest, CalendarLocaleFollowsIcuDefault) {
    const struct {
        const char* lang;
        const char* locale;
    } cases[] = {
        {"de_DE.UTF-8", "de_DE"},
        {"C", "en_US_POSIX"},
        // ICU 72 makes a calendar for an unknown locale without reporting the root fallback.
        {"xx_YY", "xx_YY"},
    };
    for (const auto& c : cases) {
        // at() throws if the helper printed nothing, which GoogleTest reports as a failure.
        EXPECT_EQ(RunHelper(c.lang, {"locale", "format", "0", "0", "2024", "7", "1", "0", "0", "0",
                                     "locale"})
                      .at(0),
                  c.locale);
    }
}

// A date without a time gives midnight and a time without a date gives today. Text after a
// complete date is ignored, while stray text in front makes the parse fail.
TEST(TimeFormatTest, ParsesTextsOfEachStyle) {
    const struct {
        const char* lang;
        const char* style;
        const char* kind;
        const char* text;
        const char* result;  // null: today's date at 14:05:00
    } cases[] = {
        {"en_US.UTF-8", "0", "0", "7/1/24", "0 2024-07-01 00:00:00"},
        {"en_US.UTF-8", "1", "2", "Jul 1, 2024, 2:05:09\u202fPM", "0 2024-07-01 14:05:09"},
        {"en_US.UTF-8", "2", "2", "July 1, 2024 at 2:05:09\u202fPM", "0 2024-07-01 14:05:09"},
        {"en_US.UTF-8", "3", "0", "Monday, July 1, 2024", "0 2024-07-01 00:00:00"},
        {"en_US.UTF-8", "0", "0", "7/1/24 and more", "0 2024-07-01 00:00:00"},
        {"en_US.UTF-8", "0", "1", "2:05\u202fPM", nullptr},
        {"de_DE.UTF-8", "0", "0", "01.07.24", "0 2024-07-01 00:00:00"},
        {"de_DE.UTF-8", "2", "0", "1. Juli 2024", "0 2024-07-01 00:00:00"},
        {"de_DE.UTF-8", "0", "1", "14:05", nullptr},
        {"ja_JP.UTF-8", "1", "2", "2024/07/01 14:05:09", "0 2024-07-01 14:05:09"},
        // Nothing parsed: the value keeps what the helper set before.
        {"en_US.UTF-8", "0", "0", "", "-1 1999-09-09 09:09:09"},
        {"en_US.UTF-8", "0", "0", "not a date", "-1 1999-09-09 09:09:09"},
        {"de_DE.UTF-8", "0", "1", "x14:05", "-1 1999-09-09 09:09:09"},
    };
    for (const auto& c : cases) {
        const auto lines = RunHelper(c.lang, {"today", "parse", c.style, c.kind, c.text, "today"});
        ASSERT_EQ(lines.size(), 3u) << c.text;
        if (c.result != nullptr) {
            EXPECT_EQ(lines[1], c.result) << c.lang << " " << c.text;
            continue;
        }
        // The date may change while the helper runs.
        const std::string before = lines[0].substr(0, 13) + "14:05:00";
        // The first 13 characters are the result, a space, the date and another space.
        const std::string after = lines[2].substr(0, 13) + "14:05:00";
        EXPECT_TRUE(lines[1] == before || lines[1] == after) << c.text << ": " << lines[1];
    }
}

// The six date and time fields all have different values, so swapped ones would show.
TEST(TimeFormatTest, FormattedTextsParseBack) {
    std::vector<std::string> format_args;
    for (const char* style : {"1", "2", "3"}) {
        for (const char* arg : {"format", style, "2", "2031", "12", "24", "23", "59", "58"}) {
            format_args.push_back(arg);
        }
    }
    for (const char* lang : {"en_US.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        const auto texts = RunHelper(lang, format_args);
        ASSERT_EQ(texts.size(), 3u);
        for (size_t i = 0; i < texts.size(); ++i) {
            // Drops the length up to the first space, as the text has spaces of its own. Line i
            // belongs to style i + 1, because format_args starts at style 1.
            const std::string text = texts[i].substr(texts[i].find(' ') + 1);
            const auto parsed = RunHelper(lang, {"parse", std::to_string(i + 1), "2", text});
            EXPECT_EQ(parsed, std::vector<std::string>{"0 2031-12-24 23:59:58"})
                << lang << ": " << text;
        }
    }
}

// Without an ICU format, Format returns 0 and Parse returns -1, and neither touches its output
// argument: the value keeps 12:00 UTC, 1719835200.
TEST(TimeFormatTest, MissingIcuFormatDoesNothing) {
    const Common::TimeFormatIcu format(nullptr);
    Common::DateTime value;
    value.Set(Common::DateTime::kUtc, 2024, 7, 1, 12, 0, 0, 0);
    std::u16string text = u"kept";
    EXPECT_EQ(format.Format(value, text), 0u);
    EXPECT_EQ(text, u"kept");
    EXPECT_EQ(format.Parse(u"7/1/24", value), -1);
    EXPECT_EQ(value.GetTime(), 1719835200);
}

}  // namespace
