/*
 * Checks date formatting and parsing for two families of styles. The locale's styles must give the
 * text ICU itself gives for the default locale and zone, while the fixed style shows universal
 * time. Parsing is checked for a full date and time, for a date alone and for a time alone, whose
 * absent half is filled in from the current moment. The default zone is shared by the whole
 * process, so DefaultZone replaces it for one scope, and formats and calendars are made inside
 * that scope. The last tests cover failures, which must leave the caller's values as they were.
 */
#include "processor/date_format.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>

#include "processor/date_format_icu.h"
#include "tests/processor/icu_test_defaults.h"

namespace Processor {
namespace {

using textfmt_tests::kTestTimeZone;

// 2024-07-01 18:05:09.250 UTC.
constexpr UDate kSummerDay = 1719857109250.0;
// 2024-03-10 02:30:00 UTC: the same wall time does not exist in New York (the clocks went from
// 02:00 to 03:00 that night).
constexpr UDate kSpringGap = 1710037800000.0;
// 2024-11-03 01:30:00 UTC: that wall time happened twice in New York.
constexpr UDate kRepeatedHour = 1730597400000.0;
constexpr double kDayMs = 86400000.0;

// The length is passed because the buffer of a UnicodeString need not end with a zero.
std::u16string Text(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

// Format answers the length of the whole string, not of what it added. The two are equal here only
// because the string starts empty.
std::u16string Formatted(const DateFormat& format, UDate date) {
    String out;
    const int32_t length = format.Format(out, date);
    EXPECT_EQ(length, out.length());
    return Text(out);
}

// The default time zone replaced for one test.
class DefaultZone {
public:
    // createDefault returns a copy that the caller owns, so the saved zone outlives the
    // replacement. An id that ICU does not know raises no error: createTimeZone then gives a zone
    // that behaves like GMT, and a misspelt name would go unnoticed here.
    explicit DefaultZone(const char16_t* id) : saved_(icu::TimeZone::createDefault()) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    }
    // adoptDefault takes ownership, so the saved zone must not be deleted as well.
    ~DefaultZone() { icu::TimeZone::adoptDefault(saved_); }

private:
    icu::TimeZone* saved_;
};

// ICU's own text of the styles, with the default locale and zone.
std::u16string IcuText(int32_t kind, icu::DateFormat::EStyle style, UDate date) {
    // In the combined form the style governs the date only and the time is always medium, which is
    // why even the short style shows seconds there.
    std::unique_ptr<icu::DateFormat> format(
        kind == DateFormatICU::kDate ? icu::DateFormat::createDateInstance(style)
        : kind == DateFormatICU::kTime
            ? icu::DateFormat::createTimeInstance(style)
            : icu::DateFormat::createDateTimeInstance(style, icu::DateFormat::kMedium));
    icu::UnicodeString text;
    format->format(date, text);
    return Text(text);
}

// Takes the kind as a number, so that tests can loop over kinds, which the separate factories do
// not allow.
std::unique_ptr<DateFormat> Create(int32_t kind, int32_t style) {
    return std::make_unique<DateFormatICU>(kind, style);
}

TEST(DateFormatTest, StylesAreIcuStyles) {
    struct Case {
        int32_t style;
        icu::DateFormat::EStyle icu_style;
    };
    // Numbers 0 to 3 go from short to full. Numbers such as 5, -1 and 100 fall back to short and
    // are not refused.
    const Case cases[] = {
        {0, icu::DateFormat::kShort},  {5, icu::DateFormat::kShort},
        {-1, icu::DateFormat::kShort}, {100, icu::DateFormat::kShort},
        {1, icu::DateFormat::kMedium}, {2, icu::DateFormat::kLong},
        {3, icu::DateFormat::kFull},
    };
    for (int32_t kind : {DateFormatICU::kDate, DateFormatICU::kTime, DateFormatICU::kDateTime})
        for (const auto& c : cases)
            EXPECT_EQ(Formatted(*Create(kind, c.style), kSummerDay),
                      IcuText(kind, c.icu_style, kSummerDay))
                << kind << " " << c.style;
    // ICU 72's texts: a narrow no-break space before the day period, a comma in the
    // date-and-time form.
    EXPECT_EQ(Formatted(*CreateDateTimeFormat(0), kSummerDay), u"7/1/24, 2:05:09\u202FPM");
    // 18:05:09 UTC reads as 2:05:09 PM because the test zone is four hours behind in July.
    EXPECT_EQ(Formatted(*CreateDateTimeFormat(1), kSummerDay), u"Jul 1, 2024, 2:05:09\u202FPM");
    EXPECT_EQ(Formatted(*CreateDateFormat(2), kSummerDay), u"July 1, 2024");
    // A short time on its own has no seconds, unlike the time in the combined form.
    EXPECT_EQ(Formatted(*CreateTimeFormat(0), kSummerDay), u"2:05\u202FPM");
}

TEST(DateFormatTest, FactoriesMakeTheirKinds) {
    const auto check = [](const std::unique_ptr<DateFormat>& format, int32_t kind) {
        const auto* icu_format = dynamic_cast<const DateFormatICU*>(format.get());
        // A fatal check in a lambda leaves only the lambda. That is enough to keep the lines below
        // from using a null pointer.
        ASSERT_NE(icu_format, nullptr);
        EXPECT_EQ(icu_format->GetKind(), kind);
        EXPECT_EQ(icu_format->GetStyle(), 3);
    };
    check(CreateDateFormat(3), DateFormatICU::kDate);
    check(CreateTimeFormat(3), DateFormatICU::kTime);
    check(CreateDateTimeFormat(3), DateFormatICU::kDateTime);
}

// The fixed style shows Coordinated Universal Time in every zone, also at wall times that the
// local clock skipped or repeated, and never changes the caller's date.
TEST(DateFormatTest, TheFixedStyleShowsUniversalTime) {
    struct Case {
        UDate date;
        std::u16string date_time;
    };
    // One second before 1970 must count back to the previous day, 23:59:59, and not give a
    // negative time.
    const Case cases[] = {
        {0.0, u"1970-01-01 00:00:00 UNC"},        {kSummerDay, u"2024-07-01 18:05:09 UNC"},
        {kSpringGap, u"2024-03-10 02:30:00 UNC"}, {kRepeatedHour, u"2024-11-03 01:30:00 UNC"},
        {-1000.0, u"1969-12-31 23:59:59 UNC"},
    };
    // The cast gives the list one element type, which deduction from braces needs.
    for (const char16_t* zone :
         {static_cast<const char16_t*>(kTestTimeZone), u"Asia/Tokyo", u"Europe/Berlin", u"UTC"}) {
        // The zone is replaced before the formats are made, since an ICU format takes the default
        // zone when it is created.
        DefaultZone scoped(zone);
        const auto date_time = CreateDateTimeFormat(kDateStyleFixed);
        const auto date = CreateDateFormat(kDateStyleFixed);
        const auto time = CreateTimeFormat(kDateStyleFixed);
        for (const auto& c : cases) {
            UDate value = c.date;
            EXPECT_EQ(Formatted(*date_time, value), c.date_time);
            // A second call with the same format must give the same text, so formatting may not
            // leave a shift behind in the object.
            EXPECT_EQ(Formatted(*date_time, value), c.date_time) << "formatted twice";
            EXPECT_EQ(value, c.date) << "the caller's date";
            // The first 10 characters are the date and those from 11 on the time. The date is the
            // universal one too: in Tokyo the summer moment already falls on 2 July at 03:05, yet
            // 2024-07-01 is expected.
            EXPECT_EQ(Formatted(*date, value), c.date_time.substr(0, 10));
            EXPECT_EQ(Formatted(*time, value), c.date_time.substr(11));
        }
    }
}

TEST(DateFormatTest, FormatAppendsAndFormatToBufferCuts) {
    const auto format = CreateDateTimeFormat(kDateStyleFixed);
    String out(u"at ");
    // 3 characters were there and 23 are added, so 26 is the length of the whole string.
    EXPECT_EQ(format->Format(out, 0.0), 26);
    EXPECT_EQ(Text(out), u"at 1970-01-01 00:00:00 UNC");

    UChar buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The answer is the full length, 23, although only 10 units are written. A result above the
    // given room tells the caller that the text was cut.
    EXPECT_EQ(format->FormatToBuffer(buffer, 10, 0.0), 23);
    // The two units after the room keep their mark: a cut text gets no terminator.
    EXPECT_EQ(std::u16string(buffer, 12), u"1970-01-01##");
    EXPECT_EQ(format->FormatToBuffer(buffer, 0, 0.0), 23);
}

TEST(DateFormatTest, ParsesDatesAndTimes) {
    // The fixed date and time is read as universal time, in every zone.
    for (const char16_t* zone : {static_cast<const char16_t*>(kTestTimeZone), u"Asia/Kolkata"}) {
        DefaultZone scoped(zone);
        const auto fixed = CreateDateTimeFormat(kDateStyleFixed);
        // Whole seconds only, because the text carries no milliseconds and 250 of them would be
        // lost on the way back.
        for (UDate date : {0.0, kSpringGap, kRepeatedHour, 1719857109000.0}) {
            String text;
            fixed->Format(text, date);
            UDate parsed = -1;
            EXPECT_EQ(fixed->Parse(text, parsed), U_ZERO_ERROR);
            EXPECT_EQ(parsed, date);
        }
    }
    // The locale's styles read back what they write (to the second).
    for (int32_t style : {0, 1, 2, 3}) {
        const auto format = CreateDateTimeFormat(style);
        String text;
        format->Format(text, 1719857109000.0);
        UDate parsed = -1;
        EXPECT_EQ(format->Parse(text, parsed), U_ZERO_ERROR) << style;
        EXPECT_EQ(parsed, 1719857109000.0) << style;
        int64_t seconds = 0;
        EXPECT_EQ(format->ParseSeconds(text, seconds), U_ZERO_ERROR);
        EXPECT_EQ(seconds, 1719857109);
    }
}

// The fields of a local calendar at `date`.
struct LocalFields {
    // Months count from 0, as in ICU, so January is 0.
    int32_t year, month, day, hour, minute, second, millisecond;
};

LocalFields Fields(UDate date) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes the default zone of the moment, so the result depends on the DefaultZone
    // in force at the call.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    calendar->setTime(date, status);
    return {calendar->get(UCAL_YEAR, status),       calendar->get(UCAL_MONTH, status),
            calendar->get(UCAL_DATE, status),       calendar->get(UCAL_HOUR_OF_DAY, status),
            calendar->get(UCAL_MINUTE, status),     calendar->get(UCAL_SECOND, status),
            calendar->get(UCAL_MILLISECOND, status)};
}

int32_t SecondOfDay(const LocalFields& f) { return (f.hour * 60 + f.minute) * 60 + f.second; }

// Seconds between two times of day, across midnight when that is shorter.
int32_t TimeOfDayDistance(int32_t a, int32_t b) {
    // 23:59:55 and 00:00:03 are 86392 seconds apart by subtraction but 8 across midnight, and the
    // smaller number is returned.
    const int32_t d = std::abs(a - b);
    return std::min(d, 86400 - d);
}

// A date alone gets the current local time of day.
TEST(DateFormatTest, ADateGetsTheCurrentTimeOfDay) {
    for (int32_t style : {kDateStyleFixed, kDateStyleMedium}) {
        const auto format = CreateDateFormat(style);
        const char16_t* text = style == kDateStyleFixed ? u"2020-01-01" : u"Jan 1, 2020";
        int64_t seconds = 0;
        ASSERT_EQ(format->ParseSeconds(String(text), seconds), U_ZERO_ERROR) << style;
        // ParseSeconds gives seconds while ICU counts milliseconds, hence the factor.
        const LocalFields parsed = Fields(static_cast<double>(seconds) * 1000.0);
        EXPECT_EQ(parsed.year, 2020);
        EXPECT_EQ(parsed.month, 0);
        EXPECT_EQ(parsed.day, 1);
        const LocalFields now = Fields(icu::Calendar::getNow());
        // The clock is read again after the parse, so a few seconds of difference are allowed.
        EXPECT_LE(TimeOfDayDistance(SecondOfDay(parsed), SecondOfDay(now)), 5) << style;
    }
}

// A time alone is today's date at that local time, also in a zone whose offset in 1970 was not
// today's (Singapore: 7:30 then, 8:00 now).
TEST(DateFormatTest, ATimeIsToday) {
    for (const char16_t* zone : {static_cast<const char16_t*>(kTestTimeZone), u"Asia/Singapore"}) {
        DefaultZone scoped(zone);
        for (int32_t style : {kDateStyleFixed, kDateStyleMedium}) {
            const auto format = CreateTimeFormat(style);
            // The fixed time alone is read as local time: hour 10 is expected in both zones,
            // whereas the fixed date and time together are read as universal time.
            const char16_t* text = style == kDateStyleFixed ? u"10:20:30 UNC" : u"10:20:30\u202FAM";
            UDate date = 0;
            ASSERT_EQ(format->Parse(String(text), date), U_ZERO_ERROR) << style;
            const LocalFields parsed = Fields(date);
            const LocalFields today = Fields(icu::Calendar::getNow());
            EXPECT_EQ(parsed.hour, 10);
            EXPECT_EQ(parsed.minute, 20);
            EXPECT_EQ(parsed.second, 30);
            // Milliseconds are set to zero and not taken from the current moment.
            EXPECT_EQ(parsed.millisecond, 0);
            // A run across midnight may see yesterday's date.
            if (SecondOfDay(today) > 5) {
                EXPECT_EQ(parsed.year, today.year);
                EXPECT_EQ(parsed.month, today.month);
                EXPECT_EQ(parsed.day, today.day);
            }
        }
    }
}

TEST(DateFormatTest, AFailedParseChangesNothing) {
    for (int32_t kind : {DateFormatICU::kDate, DateFormatICU::kTime, DateFormatICU::kDateTime}) {
        const auto format = Create(kind, kDateStyleShort);
        // A starting value no parse would give by chance, so any write on failure shows. Callers
        // can rely on their own default staying in place.
        UDate date = 42.0;
        EXPECT_EQ(format->Parse(String(u"no date"), date), U_ILLEGAL_ARGUMENT_ERROR);
        EXPECT_EQ(date, 42.0);
        int64_t seconds = 7;
        EXPECT_EQ(format->ParseSeconds(String(u""), seconds), U_ILLEGAL_ARGUMENT_ERROR);
        EXPECT_EQ(seconds, 7);
    }
}

// A format that ICU could not make writes nothing and fails every parse with the reason.
TEST(DateFormatTest, WithoutAnIcuFormat) {
    const DateFormatICU format(DateFormatICU::kDateTime, 0, nullptr, U_MISSING_RESOURCE_ERROR);
    String out(u"kept");
    // The answer is 0 and not the 4 characters already there, so a failure can be told from an
    // empty addition.
    EXPECT_EQ(format.Format(out, kSummerDay), 0);
    EXPECT_EQ(Text(out), u"kept");
    UChar buffer[2] = {u'#', u'#'};
    EXPECT_EQ(format.FormatToBuffer(buffer, 2, kSummerDay), 0);
    EXPECT_EQ(buffer[0], u'#');
    UDate date = 42.0;
    // The text is valid for this style, so the error must come from the status given to the
    // constructor and not from parsing.
    EXPECT_EQ(format.Parse(String(u"7/1/24, 2:05:09\u202FPM"), date), U_MISSING_RESOURCE_ERROR);
    EXPECT_EQ(date, 42.0);
    const DateFormatICU unknown(DateFormatICU::kDate, 0, nullptr, U_ZERO_ERROR);
    // A null format with a success status must not be reported as success, so the parse answers
    // with an allocation error instead.
    EXPECT_EQ(unknown.Parse(String(u"x"), date), U_MEMORY_ALLOCATION_ERROR);
}

}  // namespace
}  // namespace Processor
