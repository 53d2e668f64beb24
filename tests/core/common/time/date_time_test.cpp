/*
 * Pins down how DateTime turns calendar fields into an instant and back, for local and UTC values
 * under several time zones. Make fills a value through Set; most checks then compare the instant
 * from GetTime or the one-line string from Show, whose weekday counts from Sunday as 0. The zone
 * is state of the whole process, so UseZone has to run before a value is built or converted.
 */
#include "core/common/time/date_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/assert_capture.h"
#include "tests/support/scoped_env.h"

namespace {

using Common::DateTime;

// POSIX zone rules, so that no zone file is needed.
const char kUtcZone[] = "UTC0";
// A POSIX offset is what must be added to local time to reach UTC, so EST5 lies five hours behind
// it. Daylight saving runs from the second Sunday of March to the first Sunday of November,
// changing at the default 02:00.
const char kNewYork[] = "EST5EDT,M3.2.0,M11.1.0";
// One hour ahead of UTC, two in summer; week 5 means the last Sunday of the month.
const char kBerlin[] = "CET-1CEST,M3.5.0,M10.5.0/3";
const char kKolkata[] = "IST-5:30";

// Every test chooses its zone; the process's own comes back afterwards.
class DateTimeTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The variable must be back before tzset reads it; in the other order the C library would
        // keep the test's zone.
        zone_.reset();
        tzset();
    }
    void UseZone(const char* zone) {
        zone_->Set(zone);
        tzset();
    }

private:
    std::optional<test_support::ScopedEnv> zone_{std::in_place, "TZ"};
};

struct Fields {
    int year, month, day, hour, minute, second;
};

std::string Show(const DateTime& value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d w%d", value.GetYear(),
                  value.GetMonth(), value.GetDay(), value.GetHour(), value.GetMinute(),
                  value.GetSecond(), value.GetDayOfWeek());
    return text;
}

DateTime Make(int32_t kind, const Fields& f, int32_t millisecond = 0) {
    DateTime value;
    value.Set(kind, f.year, f.month, f.day, f.hour, f.minute, f.second, millisecond);
    return value;
}

// 24:60:60 on 1 January carries 24 h into the next day, 60 min to 01:00 and 60 s to 01:01:00. Day
// 0 of March 2024 is 29 February, and second -1 steps back from there to the 28th.
TEST_F(DateTimeTest, SetNormalisesOutOfRangeFields) {
    const struct {
        Fields in;
        const char* out;
    } cases[] = {
        {{2024, 2, 30, 0, 0, 0}, "2024-03-01 00:00:00 w5"},  // leap year
        {{2023, 2, 29, 0, 0, 0}, "2023-03-01 00:00:00 w3"},
        {{2024, 13, 1, 0, 0, 0}, "2025-01-01 00:00:00 w3"},
        {{2024, 1, 1, 24, 60, 60}, "2024-01-02 01:01:00 w2"},
        {{2024, 3, 0, 0, 0, -1}, "2024-02-28 23:59:59 w3"},
    };
    for (const char* zone : {kUtcZone, kNewYork, kKolkata}) {
        UseZone(zone);
        for (const auto& c : cases) {
            for (int32_t kind : {DateTime::kLocal, DateTime::kUtc}) {
                const DateTime value = Make(kind, c.in, 999);
                EXPECT_TRUE(value.IsValid());
                EXPECT_EQ(value.GetKind(), kind);
                EXPECT_EQ(Show(value), c.out) << zone << " kind " << kind;
                EXPECT_EQ(value.GetMilliseconds(), 999);
            }
        }
    }
}

// 366 days from 1 July 2024 end on 2 July 2025, as no 29 February lies between. Each case has the
// same UTC offset at its start and end, so both kinds give the same text.
TEST_F(DateTimeTest, AddSecondsCarriesIntoLargerFields) {
    UseZone(kBerlin);
    const struct {
        Fields start;
        int32_t seconds;
        const char* out;
    } cases[] = {
        {{2023, 12, 31, 23, 59, 59}, 1, "2024-01-01 00:00:00 w1"},
        {{2024, 1, 1, 0, 0, 0}, -1, "2023-12-31 23:59:59 w0"},
        {{2024, 2, 28, 12, 0, 0}, 86400, "2024-02-29 12:00:00 w4"},
        {{2024, 7, 1, 0, 0, 0}, 366 * 86400, "2025-07-02 00:00:00 w3"},
        {{2024, 7, 1, 0, 0, 30}, -90, "2024-06-30 23:59:00 w0"},
    };
    for (const auto& c : cases) {
        for (int32_t kind : {DateTime::kLocal, DateTime::kUtc}) {
            DateTime value = Make(kind, c.start, 250);
            value.AddSeconds(c.seconds);
            EXPECT_EQ(Show(value), c.out) << c.seconds << " kind " << kind;
            EXPECT_EQ(value.GetMilliseconds(), 250);
        }
    }
}

TEST_F(DateTimeTest, AddSecondsTakesTheWholeIntRange) {
    UseZone(kUtcZone);
    for (int32_t seconds : {INT32_MAX, INT32_MIN}) {
        // Second 59 plus INT32_MAX does not fit in 32 bits, so a sum formed in an int field would
        // overflow. The expected 1719835259 + 2147483647 = 3867318906 needs a wider time_t too.
        DateTime value = Make(DateTime::kUtc, {2024, 7, 1, 12, 0, 59});
        const time_t before = value.GetTime();
        value.AddSeconds(seconds);
        EXPECT_EQ(value.GetTime(), before + seconds);
    }
}

TEST_F(DateTimeTest, UtcFieldsGiveTheSameInstantInEveryZone) {
    for (const char* zone : {kUtcZone, kNewYork, kBerlin, kKolkata}) {
        UseZone(zone);
        const DateTime value = Make(DateTime::kUtc, {2024, 7, 1, 12, 0, 0});
        EXPECT_EQ(value.GetTime(), 1719835200) << zone;
        EXPECT_EQ(Show(value), "2024-07-01 12:00:00 w1") << zone;
    }
    UseZone(kBerlin);  // two hours ahead of UTC in July
    const DateTime local = Make(DateTime::kUtc, {2024, 7, 1, 12, 0, 0}, 7).ToLocal();
    EXPECT_EQ(local.GetKind(), DateTime::kLocal);
    EXPECT_EQ(Show(local), "2024-07-01 14:00:00 w1");
    EXPECT_EQ(local.GetTime(), 1719835200);
    EXPECT_EQ(local.GetMilliseconds(), 7);
    UseZone(kKolkata);
    EXPECT_EQ(Show(Make(DateTime::kUtc, {2024, 7, 1, 20, 0, 0}).ToLocal()),
              "2024-07-02 01:30:00 w2");
}

// The UTC fields of a local daylight-saving gap are an ordinary UTC time.
TEST_F(DateTimeTest, UtcFieldsInsideALocalGapAreNotShifted) {
    // Local 02:30 does not exist in New York on 10 March 2024 or in Berlin on 31 March. Passing
    // the fields through local time could move them by an hour; 1710037800 is exactly 02:30 UTC.
    const struct {
        const char* zone;
        Fields fields;
        time_t time;
    } cases[] = {
        {kNewYork, {2024, 3, 10, 2, 30, 0}, 1710037800},
        {kBerlin, {2024, 3, 31, 2, 30, 0}, 1711852200},
        {kNewYork, {2024, 11, 3, 1, 30, 0}, 1730597400},  // a repeated local hour
    };
    for (const auto& c : cases) {
        UseZone(c.zone);
        const DateTime value = Make(DateTime::kUtc, c.fields);
        EXPECT_EQ(value.GetTime(), c.time) << c.zone;
        EXPECT_EQ(value.GetHour(), c.fields.hour);
        EXPECT_EQ(value.GetMinute(), 30);
    }
}

// Read with the winter offset of five hours, the skipped 02:30 is 07:30 UTC, which the summer
// offset of four hours shows as 03:30.
TEST_F(DateTimeTest, LocalFieldsInsideAGapMoveForward) {
    UseZone(kNewYork);
    const DateTime value = Make(DateTime::kLocal, {2024, 3, 10, 2, 30, 0});
    EXPECT_EQ(Show(value), "2024-03-10 03:30:00 w0");
    EXPECT_EQ(value.GetTime(), 1710055800);
}

// Both instants that show 01:30 on the night daylight saving ends keep their instant.
TEST_F(DateTimeTest, ConversionsKeepTheInstantInTheRepeatedHour) {
    // 05:30 UTC is 01:30 in daylight time and 06:30 UTC is 01:30 in standard time. The local date
    // and time are equal, so the conversions cannot rebuild the instant from these alone.
    UseZone(kNewYork);
    const struct {
        int utc_hour;
        time_t instant;
    } cases[] = {{5, 1730611800}, {6, 1730615400}};
    for (const auto& c : cases) {
        const DateTime utc = Make(DateTime::kUtc, {2024, 11, 3, c.utc_hour, 30, 0});
        ASSERT_EQ(utc.GetTime(), c.instant);
        const DateTime local = utc.ToLocal();
        EXPECT_EQ(local.GetTime(), c.instant);
        EXPECT_EQ(Show(local), "2024-11-03 01:30:00 w0");
        EXPECT_EQ(local.Compare(utc), 0);
        EXPECT_EQ(local.ToUtc().GetHour(), c.utc_hour);
    }
}

TEST_F(DateTimeTest, ToUtcOfALocalValue) {
    UseZone(kBerlin);
    const DateTime utc = Make(DateTime::kLocal, {2024, 1, 15, 0, 30, 0}, 12).ToUtc();
    EXPECT_EQ(utc.GetKind(), DateTime::kUtc);
    EXPECT_EQ(Show(utc), "2024-01-14 23:30:00 w0");
    EXPECT_EQ(utc.GetMilliseconds(), 12);
}

// 17:30 in this zone is 12:00 UTC, so utc and local name one instant. The unnormalised value is
// 11:59:59 plus 1.5 s, also 12:00:00.500, so Compare has to weigh seconds and milliseconds
// together.
TEST_F(DateTimeTest, CompareOrdersByInstantAcrossKinds) {
    UseZone(kKolkata);
    const DateTime utc = Make(DateTime::kUtc, {2024, 7, 1, 12, 0, 0}, 500);
    const DateTime local = Make(DateTime::kLocal, {2024, 7, 1, 17, 30, 0}, 500);
    const DateTime later = Make(DateTime::kLocal, {2024, 7, 1, 17, 30, 0}, 501);
    DateTime unnormalised = Make(DateTime::kUtc, {2024, 7, 1, 11, 59, 59}, 1500);
    const struct {
        const DateTime& a;
        const DateTime& b;
        int result;
    } cases[] = {
        {utc, local, 0},   {local, utc, 0},        {local, later, -1},
        {later, local, 1}, {utc, later, -1},       {later, utc, 1},
        {utc, utc, 0},     {unnormalised, utc, 0},  // 1500 ms are 1.5 s: milliseconds are not
                                                    // normalised
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.Compare(c.b), c.result) << Show(c.a) << " vs " << Show(c.b);
        EXPECT_EQ(c.a > c.b, c.result > 0);
        EXPECT_EQ(c.a <= c.b, c.result <= 0);
    }
}

// The copy has the same fields as the valid value, so the outcome rests on validity. Compare gives
// 1 in both directions, even for a value against itself; code that needs a consistent order must
// test IsValid first.
TEST_F(DateTimeTest, InvalidValuesCompareGreaterEitherWay) {
    UseZone(kUtcZone);
    const DateTime valid = Make(DateTime::kLocal, {2024, 7, 1, 12, 0, 0});
    DateTime invalid = valid;
    invalid.SetInvalid(DateTime::kUtc);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.GetKind(), DateTime::kUtc);
    EXPECT_EQ(valid.Compare(invalid), 1);
    EXPECT_EQ(invalid.Compare(valid), 1);
    EXPECT_EQ(invalid.Compare(invalid), 1);
    EXPECT_FALSE(valid <= invalid);
    EXPECT_FALSE(invalid <= valid);
    EXPECT_TRUE(valid > invalid);
    EXPECT_TRUE(invalid > valid);
}

TEST_F(DateTimeTest, GettersOfAnInvalidValueReportAndReturnTheStoredFields) {
    UseZone(kUtcZone);
    DateTime value = Make(DateTime::kLocal, {2024, 7, 1, 12, 34, 56});
    value.SetInvalid(DateTime::kLocal);
    // Has to exist before the getters run. The two calls leave one report each and still return
    // the fields set before SetInvalid.
    test_support::AssertCapture capture;
    EXPECT_EQ(value.GetYear(), 2024);
    EXPECT_EQ(value.GetMinute(), 34);
    const std::string report =
        test_support::AssertReport("IsValid()", "core/common/time/date_time", 74);
    EXPECT_EQ(capture.Reports(), (std::vector<std::string>{report, report}));
}

// The failed conversion leaves -1, which is also a real instant, one second before 1970 in UTC.
// The value stays valid and shows that instant, so IsValid does not reveal the failure.
TEST_F(DateTimeTest, UnrepresentableFieldsGiveTheErrorTime) {
    UseZone(kUtcZone);
    for (int32_t kind : {DateTime::kLocal, DateTime::kUtc}) {
        // The month carries the year beyond what the C library's fields can hold.
        const DateTime value = Make(kind, {INT_MAX, INT_MAX, 1, 0, 0, 0});
        EXPECT_EQ(value.GetTime(), -1) << kind;
        EXPECT_TRUE(value.IsValid());
        EXPECT_EQ(Show(value), "1969-12-31 23:59:59 w3");
    }
}

// 23:30 in New York is already 2 July in UTC, and 02:00 UTC on 2 July is still 22:00 on 1 July
// there. On 3 November noon comes 13 hours after midnight, so subtracting 12 hours would give
// 01:00.
TEST_F(DateTimeTest, GetDateKeepsTheLocalDate) {
    UseZone(kNewYork);
    const DateTime late = Make(DateTime::kLocal, {2024, 7, 1, 23, 30, 0}, 250);
    ASSERT_EQ(late.ToUtc().GetDay(), 2);
    const struct {
        DateTime value;
        const char* date;
    } cases[] = {
        {late, "2024-07-01 00:00:00 w1"},
        {Make(DateTime::kUtc, {2024, 7, 2, 2, 0, 0}), "2024-07-01 00:00:00 w1"},
        {Make(DateTime::kLocal, {2024, 11, 3, 12, 0, 0}), "2024-11-03 00:00:00 w0"},
    };
    for (const auto& c : cases) {
        const DateTime date = c.value.GetDate();
        EXPECT_EQ(date.GetKind(), DateTime::kLocal);
        EXPECT_EQ(Show(date), c.date);
        EXPECT_EQ(date.GetMilliseconds(), 0);
    }
}

// Two clock readings enclose Now, so the check needs no tolerance.
TEST_F(DateTimeTest, NowIsTheCurrentLocalTime) {
    UseZone(kKolkata);
    const time_t before = std::time(nullptr);
    const DateTime now = DateTime::Now();
    const time_t after = std::time(nullptr);
    EXPECT_TRUE(now.IsValid());
    EXPECT_EQ(now.GetKind(), DateTime::kLocal);
    EXPECT_GE(now.GetTime(), before);
    EXPECT_LE(now.GetTime(), after);
    EXPECT_GE(now.GetMilliseconds(), 0);
    EXPECT_LT(now.GetMilliseconds(), 1000);
    struct tm fields;
    const time_t at = now.GetTime();
    localtime_r(&at, &fields);
    EXPECT_EQ(now.GetHour(), fields.tm_hour);
    EXPECT_EQ(now.GetMinute(), fields.tm_min);
}

}  // namespace
