// The formats under the locale and time zone that a process takes from its environment
// (en_US, de_DE and ja_JP), compared with ICU's own texts for that locale and zone.
#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "enterprise/common/strings/utf8.h"
#include "tests/support/process_runner.h"
#include "tests/support/text_lines.h"

namespace {

// The child process gets `locale` and `zone` through its environment, while this process hands
// `icu_locale` and `zone` to ICU to make the expected text. Both locale names in a row must mean
// the same locale, or the two sides format by different rules.
struct Place {
    const char* locale;  // as LC_ALL names it
    const char* icu_locale;
    const char16_t* zone;
};

const Place kPlaces[] = {
    {"en_US.UTF-8", "en_US", u"America/New_York"},
    {"de_DE.UTF-8", "de_DE", u"Europe/Berlin"},
    {"ja_JP.UTF-8", "ja_JP", u"Asia/Tokyo"},
};

// 2024-07-01 18:05:09 UTC, 1999-12-31 23:59:59 UTC, 2024-03-10 02:30:00 UTC (a wall time
// New York skipped).
const double kDates[] = {1719857109000.0, 946684799000.0, 1710037800000.0};

std::string Utf8(const icu::UnicodeString& text) {
    std::string utf8;
    Common::Utf16ToUtf8(utf8, text.getBuffer(), static_cast<size_t>(text.length()));
    return utf8;
}

// ICU takes the zone name as UTF-16, while the child's environment needs it as bytes.
std::string ToString(const std::u16string& text) {
    return Utf8(icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())));
}

// Styles 0 and 5 both fall through to the short style, as does any number not listed.
icu::DateFormat::EStyle IcuStyle(int style) {
    return style == 1 || style == 4 ? icu::DateFormat::kMedium
           : style == 2             ? icu::DateFormat::kLong
           : style == 3             ? icu::DateFormat::kFull
                                    : icu::DateFormat::kShort;
}

// ICU's text of a locale style in the place's locale and zone.
std::string IcuDate(const Place& place, int kind, int style, double date) {
    const icu::Locale locale(place.icu_locale);
    // Kind 2 fixes the time part at medium, so the style changes only its date part: style 3 gives
    // a full date with a medium time.
    std::unique_ptr<icu::DateFormat> format(
        kind == 0   ? icu::DateFormat::createDateInstance(IcuStyle(style), locale)
        : kind == 1 ? icu::DateFormat::createTimeInstance(IcuStyle(style), locale)
                    : icu::DateFormat::createDateTimeInstance(IcuStyle(style),
                                                              icu::DateFormat::kMedium, locale));
    // The zone is set on the format because this process does not run in the place's zone. The
    // format takes ownership of the new zone object.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(place.zone));
    icu::UnicodeString text;
    format->format(date, text);
    return Utf8(text);
}

// The fixed style: universal time, whatever the place.
std::string FixedDate(int kind, double date) {
    // Dates are in milliseconds. The division drops any fraction of a second, which costs nothing
    // here because the test dates are whole seconds.
    const std::time_t seconds = static_cast<std::time_t>(date / 1000);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UNC", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    // The full text has a ten-character date, a space, then the time with its suffix. For
    // "2024-07-01 18:05:09 UNC", kind 0 keeps "2024-07-01" and kind 1 starts at index 11 with
    // "18:05:09 UNC".
    const std::string full = text;
    return kind == 0 ? full.substr(0, 10) : kind == 1 ? full.substr(11) : full;
}

std::string IcuNumber(const Place& place, double value, int max_fraction_digits) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icu::Locale(place.icu_locale), status));
    format->setMaximumFractionDigits(max_fraction_digits);
    icu::UnicodeString text;
    format->format(value, text);
    return Utf8(text);
}

test_support::RunOptions In(const Place& place) {
    test_support::RunOptions options;
    options.set_env["LC_ALL"] = place.locale;
    options.set_env["TZ"] = ToString(place.zone);
    return options;
}

// Runs all commands in order in one new process, so state left by one command is seen by the next,
// and separate calls share nothing.
std::vector<std::string> RunHelper(const std::vector<std::string>& commands,
                                   const test_support::RunOptions& options) {
    const auto result =
        test_support::RunProgram(test_support::HelperPath("format_helper"), commands, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    auto lines = test_support::SplitLines(result.out);
    EXPECT_EQ(lines.size(), commands.size()) << result.out;
    // The expectations above do not stop the test, so the vector is forced to one line per
    // command. Callers can then index it even if the helper ended early; a missing line is an
    // empty string.
    lines.resize(commands.size());
    return lines;
}

TEST(FormatLocaleTest, DateStylesFollowTheLocaleAndZone) {
    for (const Place& place : kPlaces) {
        std::vector<std::string> commands, expected;
        // Three kinds, six styles and three dates make 54 commands, sent to a single process per
        // place.
        for (int kind = 0; kind <= 2; ++kind)
            for (int style : {0, 1, 2, 3, 4, 5})
                for (double date : kDates) {
                    // `std::to_string` writes the date as "1719857109000.000000", which the helper
                    // reads back exactly because the value is a whole number.
                    commands.push_back("date:" + std::to_string(kind) + ":" +
                                       std::to_string(style) + ":" + std::to_string(date));
                    expected.push_back(style == 4 ? FixedDate(kind, date)
                                                  : IcuDate(place, kind, style, date));
                }
        const auto lines = RunHelper(commands, In(place));
        for (size_t i = 0; i < commands.size(); ++i)
            EXPECT_EQ(lines[i], expected[i]) << place.locale << " " << commands[i];
    }
}

// Time spans are plain digits in every locale.
TEST(FormatLocaleTest, TimeSpansAreTheSameEverywhere) {
    // 3723004 ms is 1 h, 2 min, 3 s and 4 ms. Hours do not roll over into days and may outgrow two
    // digits: 360000000 ms is 100 hours, and 4294967295 ms is 1193 hours plus 167295 ms, which is
    // 02:47.295.
    const std::vector<std::string> commands = {"span:0:0", "span:3723004:1", "span:360000000:0",
                                               "span:4294967295:1"};
    const std::vector<std::string> expected = {"00:00:00", "01:02:03.004", "100:00:00",
                                               "1193:02:47.295"};
    for (const Place& place : kPlaces)
        EXPECT_EQ(RunHelper(commands, In(place)), expected) << place.locale;
}

TEST(FormatLocaleTest, NumbersAndSizesFollowTheLocale) {
    for (const Place& place : kPlaces) {
        const auto lines = RunHelper(
            {"number:1234567.25", "number:-0.5", "size:1536", "size:1072668082176", "size:999"},
            In(place));
        // Units step by 1024: 1536 bytes are 1.5 KB, and 1072668082176 is exactly 999 times 1024
        // cubed, so no fraction appears. 999 is below 1024 and stays in bytes.
        EXPECT_EQ(lines[0], IcuNumber(place, 1234567.25, 3)) << place.locale;
        EXPECT_EQ(lines[1], IcuNumber(place, -0.5, 3)) << place.locale;
        EXPECT_EQ(lines[2], IcuNumber(place, 1.5, 3) + " KB") << place.locale;
        EXPECT_EQ(lines[3], IcuNumber(place, 999, 1) + " GB") << place.locale;
        EXPECT_EQ(lines[4], "999 bytes") << place.locale;
    }
    // The texts of this ICU for two of them, as a check of the comparison itself.
    EXPECT_EQ(RunHelper({"number:1234567.25", "size:1536"}, In(kPlaces[1])),
              (std::vector<std::string>{"1.234.567,25", "1,5 KB"}));
}

// The unit words are read from the catalog that is active at the first size and kept.
TEST(FormatLocaleTest, UnitWordsComeFromTheFirstCatalog) {
    const std::string catalog = "catalog:" VELTRAN_TEST_BINARY_DIR "/processor/units_fr.msg";
    // 3000000000 / 1073741824 is 2.79397, rounded to 2.794. The last size still says "Ko" although
    // the built-in catalog is active again, which shows that the words were kept.
    EXPECT_EQ(RunHelper({catalog, "size:1536", "size:3000000000", "builtin", "size:1536"},
                        In(kPlaces[0])),
              (std::vector<std::string>{"ok", "1.5 Ko", "2.794 Go", "ok", "1.5 Ko"}));
    // The opposite order in a fresh process: the first size fixes the built-in words, so the later
    // catalog changes nothing, even for "bytes", a unit not used before the switch.
    EXPECT_EQ(RunHelper({"size:1536", catalog, "size:512"}, In(kPlaces[0])),
              (std::vector<std::string>{"1.5 KB", "ok", "512 bytes"}));
}

}  // namespace
