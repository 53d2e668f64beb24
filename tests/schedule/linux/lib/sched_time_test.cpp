// SchedTime under fixed POSIX zones: the spring gap, the autumn repeat, leap days, month ends,
// days added across a change, invalid records and the log text.
#include "schedule/linux/lib/sched_time.h"

#include <gtest/gtest.h>

#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_fixtures.h"

namespace {

using scheduler_test::At;
using scheduler_test::Date;
using scheduler_test::ScopedZone;
using scheduler_test::Text;
using scheduler_test::TimeOfDay;

// Each zone carries its own date and hour for both changes, because the rules differ; the test
// adds minute 30 itself, so every case falls inside the changed hour.
struct ZoneCase {
    const char* zone;
    // A local time that the spring change skips, and where it lands.
    int gap_month, gap_day, gap_hour;
    // The skipped time is read with the winter offset and shown with the summer one, so it lands
    // an hour later: 02:30 becomes 03:30.
    const char* gap_lands;
    int64_t gap_seconds;
    // A local time that the autumn change repeats, at its first occurrence.
    int repeat_month, repeat_day, repeat_hour;
    // The first occurrence is still summer time. In Central Europe 02:30 on 27 October is then
    // 00:30 UTC, which is 1729989000.
    int64_t repeat_seconds;
};

// The Central European and British rows hold the same seconds, since both zones change at 01:00
// UTC; only their local hours differ. The US row has other dates, and there the gap starts at
// 02:00 but the repeated hour at 01:00.
const ZoneCase kZones[] = {
    {scheduler_test::kCentralEurope, 3, 31, 2, "2024-03-31 03:30:00", 1711848600, 10, 27, 2,
     1729989000},
    {scheduler_test::kBritain, 3, 31, 1, "2024-03-31 02:30:00", 1711848600, 10, 27, 1, 1729989000},
    {scheduler_test::kEasternUs, 3, 10, 2, "2024-03-10 03:30:00", 1710055800, 11, 3, 1, 1730611800},
};

TEST(SchedTimeTest, ReadsSkippedAndRepeatedLocalTimesOneWay) {
    for (const ZoneCase& c : kZones) {
        SCOPED_TRACE(c.zone);
        // The zone has to be in force before a local time is built, because the conversion to
        // seconds depends on it.
        ScopedZone zone(c.zone);
        const SchedTime gap = At(2024, c.gap_month, c.gap_day, c.gap_hour, 30);
        EXPECT_EQ(Text(gap), c.gap_lands);
        EXPECT_EQ(gap.GetSeconds(), c.gap_seconds);

        SchedTime repeat = At(2024, c.repeat_month, c.repeat_day, c.repeat_hour, 30);
        EXPECT_EQ(repeat.GetSeconds(), c.repeat_seconds) << "the first occurrence";
        EXPECT_EQ(repeat.GetTm().tm_isdst, 1);
        // The answer does not depend on what was converted before (the C library's mktime
        // guesses from its previous call there).
        At(2024, 1, 15, 12, 0);
        EXPECT_EQ(At(2024, c.repeat_month, c.repeat_day, c.repeat_hour, 30).GetSeconds(),
                  c.repeat_seconds);
        // One real hour after the first occurrence the clock has gone back, so the text shows the
        // same time of day and only tm_isdst tells the two apart.
        repeat.AddSeconds(3600);
        // Position 11 is just past "2024-10-27 ". The hour is put together digit by digit to keep
        // its leading zero: 2 gives "0" and "2", hence "02:30:00".
        EXPECT_EQ(Text(repeat).substr(11), std::to_string(c.repeat_hour / 10) +
                                               std::to_string(c.repeat_hour % 10) + ":30:00");
        EXPECT_EQ(repeat.GetTm().tm_isdst, 0) << "the second occurrence";
    }
    // UTC has no gap, so 02:30 stays 02:30 and is 3600 seconds later than the same local time in
    // Central Europe.
    ScopedZone zone(scheduler_test::kUtc);
    EXPECT_EQ(At(2024, 3, 31, 2, 30).GetSeconds(), 1711852200);
}

TEST(SchedTimeTest, CarriesDaysAndMonthsAsTheCalendarDoes) {
    struct Case {
        // The day may be one that the month lacks, up to 31; it then rolls into the next month, as
        // 31 April becomes 1 May.
        SchedDate date;
        int add_days;
        int64_t add_seconds;
        const char* expected;
    };
    // Noon keeps clear of the changes, and no row moves across one, so a single expected text
    // serves for all zones and for both local and UTC records. 2100 is not a leap year, so its 29
    // February becomes 1 March.
    const Case kCases[] = {
        {Date(2024, 2, 29), 0, 0, "2024-02-29 12:00:00"},
        {Date(2023, 2, 29), 0, 0, "2023-03-01 12:00:00"},
        {Date(2024, 2, 28), 1, 0, "2024-02-29 12:00:00"},
        {Date(2023, 2, 28), 1, 0, "2023-03-01 12:00:00"},
        {Date(2024, 4, 31), 0, 0, "2024-05-01 12:00:00"},
        {Date(2024, 1, 31), 1, 0, "2024-02-01 12:00:00"},
        {Date(2024, 12, 31), 0, 12 * 3600, "2025-01-01 00:00:00"},
        {Date(2024, 3, 1), -1, 0, "2024-02-29 12:00:00"},
        {Date(2100, 2, 29), 0, 0, "2100-03-01 12:00:00"},
    };
    for (const char* name :
         {scheduler_test::kCentralEurope, scheduler_test::kEasternUs, scheduler_test::kUtc}) {
        ScopedZone zone(name);
        for (const bool utc : {false, true}) {
            for (const Case& c : kCases) {
                SCOPED_TRACE(std::string(name) + (utc ? " utc " : " local ") + c.expected);
                SchedTime time(utc);
                // A new record is invalid; giving a date along with the time is what makes it
                // valid.
                time.SetTimeOfDay(TimeOfDay(12, 0), c.date);
                time.AddDays(c.add_days);
                // No row adds both days and seconds, so the order of these two calls does not
                // affect the results.
                time.AddSeconds(c.add_seconds);
                EXPECT_EQ(Text(time), c.expected);
            }
        }
    }
}

TEST(SchedTimeTest, AddsDaysAcrossAChangeKeepingTheWallClock) {
    struct Case {
        const char* zone;
        SchedDate date;
        int days;
        const char* expected;
        // Signed hours between the two instants. A calendar day has 23 hours in spring and 25 in
        // autumn, so 60 days from 1 March, which cross one spring change, make 60 * 24 - 1 = 1439.
        int64_t hours_apart;
    };
    const Case kCases[] = {
        {scheduler_test::kCentralEurope, Date(2024, 3, 30), 1, "2024-03-31 12:00:00", 23},
        {scheduler_test::kCentralEurope, Date(2024, 3, 31), -1, "2024-03-30 12:00:00", -23},
        {scheduler_test::kCentralEurope, Date(2024, 10, 26), 1, "2024-10-27 12:00:00", 25},
        {scheduler_test::kCentralEurope, Date(2024, 3, 1), 60, "2024-04-30 12:00:00", 60 * 24 - 1},
        {scheduler_test::kEasternUs, Date(2024, 11, 2), 1, "2024-11-03 12:00:00", 25},
        {scheduler_test::kBritain, Date(2024, 3, 30), 1, "2024-03-31 12:00:00", 23},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.expected);
        ScopedZone zone(c.zone);
        SchedTime time;
        time.SetTimeOfDay(TimeOfDay(12, 0), c.date);
        // The text alone would not show that the day's length was respected, so the distance in
        // seconds is checked as well.
        const int64_t before = time.GetSeconds();
        time.AddDays(c.days);
        EXPECT_EQ(Text(time), c.expected);
        EXPECT_EQ(time.GetSeconds() - before, c.hours_apart * 3600);
    }
    // 02:30 is on neither side of the spring change; a UTC record moves by whole days.
    ScopedZone zone(scheduler_test::kCentralEurope);
    // One day later this time does not exist locally. The test settles only that the record stays
    // valid and on the right date, not which hour it shows.
    SchedTime early = At(2024, 3, 30, 2, 30);
    early.AddDays(1);
    EXPECT_TRUE(early.IsValid());
    EXPECT_EQ(Text(early).substr(0, 10), "2024-03-31");
    // The last two arguments are the seconds and the UTC flag.
    SchedTime utc = At(2024, 3, 30, 2, 30, 0, true);
    utc.AddDays(1);
    EXPECT_EQ(Text(utc), "2024-03-31 02:30:00");
}

TEST(SchedTimeTest, UtcRecordsIgnoreTheLocalZone) {
    ScopedZone zone(scheduler_test::kCentralEurope);
    // Beside a change, where a correction by the local offset would be an hour off.
    for (const auto& [hour, seconds] :
         {std::pair{0, 1729987200}, {1, 1729990800}, {2, 1729994400}, {3, 1729998000}}) {
        const SchedTime utc = At(2024, 10, 27, hour, 0, 0, true);
        EXPECT_EQ(utc.GetSeconds(), seconds) << hour;
        EXPECT_EQ(utc.GetTm().tm_hour, hour);
        EXPECT_EQ(utc.UtcOffset(), 0);
        // Changing the frame keeps the instant: the seconds stay equal and only the offset
        // differs.
        const SchedTime local = utc.InFrame(false);
        EXPECT_EQ(local.GetSeconds(), seconds);
        // The offset is what must be added to local time to get UTC, so it is negative east of
        // Greenwich. The change comes at 01:00 UTC: hour 0 is still summer time (-7200), hours 1
        // to 3 are winter time (-3600).
        EXPECT_EQ(local.UtcOffset(), hour < 1 ? -7200 : -3600) << hour;
    }
}

TEST(SchedTimeTest, InvalidRecordsStayInvalid) {
    ScopedZone zone(scheduler_test::kCentralEurope);
    // The argument selects the UTC frame. It outlives the operations below even though the record
    // never becomes valid.
    SchedTime cleared(true);
    EXPECT_FALSE(cleared.IsValid());
    EXPECT_TRUE(cleared.IsUtc());
    cleared.AddSeconds(60);
    cleared.AddDays(1);
    // A time of day without a date cannot revive a record, as it has no day to apply to.
    cleared.SetTimeOfDay(TimeOfDay(8, 0));
    cleared.Refresh();
    EXPECT_FALSE(cleared.IsValid());
    EXPECT_TRUE(cleared.IsUtc());
    EXPECT_EQ(cleared.GetSeconds(), 0);
    EXPECT_EQ(cleared.GetTm().tm_mday, 0);

    // Day 0, day 32 and months 0 and 13 are refused, unlike 31 April, which rolls over. Noon on 31
    // December 1969 is a real time but lies before the epoch.
    for (const SchedDate& date : {Date(2024, 1, 0), Date(2024, 1, 32), Date(2024, 0, 1),
                                  Date(2024, 13, 1), Date(1969, 12, 31), Date(0, 0, 0)}) {
        // The record starts out valid, so the checks show that a refused date clears it and does
        // not leave the old time behind.
        SchedTime time = At(2024, 5, 5, 5, 5);
        time.SetTimeOfDay(TimeOfDay(12, 0), date);
        EXPECT_FALSE(time.IsValid()) << date.Day << "." << int(date.Month) << "." << date.Year;
        EXPECT_EQ(time.GetSeconds(), 0);
    }
    SchedTime epoch = At(1970, 1, 1, 1, 0);  // midnight UTC
    EXPECT_EQ(epoch.GetSeconds(), 0);
    // One second before the epoch is out of range and invalidates the record. The earlier value is
    // lost, so adding the second back does not restore it.
    epoch.AddSeconds(-1);
    EXPECT_FALSE(epoch.IsValid());
    epoch.AddSeconds(1);
    EXPECT_FALSE(epoch.IsValid());
}

TEST(SchedTimeTest, TakesNowFromTheClockAndWritesTheLogText) {
    scheduler_test::SchedulerEnv env;
    ScopedZone zone(scheduler_test::kUtc);
    SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(1709791200); });
    SchedTime now;
    now.SetNow();
    EXPECT_EQ(Text(now), "2024-03-07 06:00:00");
    // The log text is month:day hour:minute without leading zeros, and weekdays count from Sunday
    // as 0, so this Thursday is 4.
    EXPECT_EQ(SchedTimeToText(now), "3:7 6:0 Wday=4");
    EXPECT_EQ(SchedTimeToText(At(2024, 12, 29, 23, 59)), "12:29 23:59 Wday=0");
    // A cleared record has all-zero fields; the month is counted from 0 and written plus one,
    // which gives "1:0".
    EXPECT_EQ(SchedTimeToText(SchedTime()), "1:0 0:0 Wday=0");
}

}  // namespace
