// Next start times by trigger type and sub-type, with the local times expected by hand.
#include "schedule/linux/lib/next_start.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/schedule/linux/lib/task_fixtures.h"

namespace {

using scheduler_test::At;
using scheduler_test::Date;
using scheduler_test::ScopedZone;
using scheduler_test::SetExtra16;
using scheduler_test::SetExtra32;
using scheduler_test::SetExtra8;
using scheduler_test::Stamp;
using scheduler_test::Text;
using scheduler_test::TimeOfDay;
using scheduler_test::TimeTask;

struct Moment {
    int year, month, day, hour, minute;
};

struct Case {
    const char* name;
    std::function<void(task_parameters&)> setup;  // on a task every day at 08:00
    Moment from;
    const char* expected;  // local time, or "invalid"
    const char* zone = scheduler_test::kCentralEurope;
    Moment until = {0, 0, 0, 0, 0};  // none
    bool no_raise = false;
};

using Setup = std::function<void(task_parameters&)>;

void Daily(task_parameters& task, uint16_t n_less_one, SchedDate begin) {
    task.Type = kTriggerDaily;
    SetExtra16(task, 0, n_less_one);
    task.Begin = begin;
}

// A successful run started at the stamp.
void Succeeded(task_parameters& task, SchedTimeStamp run) {
    task.ReadOnly.Last.Run = run;
    task.ReadOnly.Last.Exit = run;
}

Setup EveryNDays(uint16_t n_less_one, SchedDate begin) {
    return [=](task_parameters& t) { Daily(t, n_less_one, begin); };
}

// Every 1800 s from 08:00 to 10:00.
Setup Repeats(uint32_t flags = 0) {
    return [=](task_parameters& t) {
        t.Flags |= flags;
        t.TimeInterval = 1800;
        t.EndTime = TimeOfDay(10, 0);
    };
}

Setup Weekly(uint16_t n_less_one, uint8_t weekdays, SchedDate begin = Date(0, 0, 0)) {
    return [=](task_parameters& t) {
        t.Type = kTriggerWeekly;
        SetExtra16(t, 0, n_less_one);
        SetExtra8(t, 2, weekdays);
        t.Begin = begin;
    };
}

Setup MonthlyDays(uint32_t days, uint16_t months = 0) {
    return [=](task_parameters& t) {
        t.Type = kTriggerMonthlyDays;
        SetExtra32(t, 0, days);
        SetExtra16(t, 4, months);
    };
}

Setup MonthlyWeekdays(uint8_t weekdays, uint8_t weeks, uint16_t months = 0) {
    return [=](task_parameters& t) {
        t.Type = kTriggerMonthlyWeekdays;
        SetExtra8(t, 0, weekdays);
        SetExtra8(t, 1, weeks);
        SetExtra16(t, 2, months);
    };
}

// Every N months: N - 1 (or the month mask with sub-type 0x1), the day field (the day step, the
// day mask or the weekday mask) and the week mask.
Setup Months(uint8_t sub_type, uint32_t months, uint32_t days, SchedDate begin = Date(0, 0, 0),
             uint8_t weeks = 0) {
    return [=](task_parameters& t) {
        t.Type = kTriggerMonths;
        SetExtra8(t, 9, sub_type);
        SetExtra32(t, 0, months);
        SetExtra32(t, 4, days);
        SetExtra8(t, 8, weeks);
        t.Begin = begin;
    };
}

Setup WithFlags(uint32_t flags, uint8_t state = 0) {
    return [=](task_parameters& t) {
        t.Flags |= flags;
        t.ReadOnly.State = state;
    };
}

// An extra start `step` seconds after a success at 06:00 (07:00 with `timed`).
Setup ExtraStart(uint32_t step, uint32_t limit, uint32_t count, bool timed) {
    return [=](task_parameters& t) {
        if (!timed) t.Flags &= ~kTaskTime;
        t.ExtraStep = step;
        t.ExtraLimit = limit;
        t.ExtraCount = count;
        Succeeded(t, Stamp(2024, 3, 5, timed ? 7 : 6, 0));
    };
}

constexpr Moment kNoLimit = {0, 0, 0, 0, 0};
constexpr Moment kTuesday = {2024, 3, 5, 10, 0};

const Case kCases[] = {
    // Every N days, counted from Begin.
    {"3 days from 1 March, from the 5th", EveryNDays(2, Date(2024, 3, 1)), kTuesday,
     "2024-03-07 08:00:00"},
    {"3 days from 1 March, on the 4th before the start",
     EveryNDays(2, Date(2024, 3, 1)),
     {2024, 3, 4, 7, 0},
     "2024-03-04 08:00:00"},
    {"3 days across the spring change of London",
     EveryNDays(2, Date(2024, 3, 28)),
     {2024, 3, 29, 10, 0},
     "2024-03-31 08:00:00",
     "Europe/London"},
    {"3 days after the spring change of London",
     EveryNDays(2, Date(2024, 3, 28)),
     {2024, 3, 31, 10, 0},
     "2024-04-03 08:00:00",
     "Europe/London"},
    {"N stored as 0xFFFF: every day", EveryNDays(0xFFFF, Date(2024, 3, 1)), kTuesday,
     "2024-03-06 08:00:00"},
    {"Begin later than from", EveryNDays(0, Date(2024, 4, 1)), kTuesday, "2024-04-01 08:00:00"},
    {"Begin on a day the month lacks (31 April)", EveryNDays(1, Date(2024, 4, 31)), kTuesday,
     "2024-05-01 08:00:00"},
    // Repeats within the day.
    {"every 1800 s from 08:00 to 10:00, at 09:10",
     Repeats(),
     {2024, 3, 5, 9, 10},
     "2024-03-05 09:30:00"},
    {"every 1800 s from 08:00 to 10:00, at 09:50",
     Repeats(),
     {2024, 3, 5, 9, 50},
     "2024-03-06 08:00:00"},
    {"every 1800 s, a startup task never repeats",
     Repeats(kTaskStartup),
     {2024, 3, 5, 9, 10},
     "2024-03-06 08:00:00"},
    // Every N weeks on weekdays.
    {"every other week on Sunday and Saturday, in Begin's week",
     Weekly(1, 0x3e, Date(2024, 3, 6)),
     {2024, 3, 6, 10, 0},
     "2024-03-09 08:00:00"},
    {"every other week on Sunday and Saturday, skipping a week",
     Weekly(1, 0x3e, Date(2024, 3, 6)),
     {2024, 3, 9, 10, 0},
     "2024-03-17 08:00:00"},
    {"every week with every weekday excluded", Weekly(0, 0x7f), kTuesday, "invalid"},
    // Monthly on days.
    {"the 31st and the last day, in January",
     MonthlyDays(0x3FFFFFFF),
     {2024, 1, 1, 10, 0},
     "2024-01-31 08:00:00"},
    {"the 31st and the last day, in February",
     MonthlyDays(0x3FFFFFFF),
     {2024, 1, 31, 10, 0},
     "2024-02-29 08:00:00"},
    {"the 31st and the last day, in March",
     MonthlyDays(0x3FFFFFFF),
     {2024, 2, 29, 10, 0},
     "2024-03-31 08:00:00"},
    {"the 31st and the last day, in April",
     MonthlyDays(0x3FFFFFFF),
     {2024, 3, 31, 10, 0},
     "2024-04-30 08:00:00"},
    {"the 31st alone skips February",
     MonthlyDays(0xBFFFFFFF),
     {2024, 1, 31, 10, 0},
     "2024-03-31 08:00:00"},
    {"the 31st in months of 30 days (April, June, September, November): the search gives up",
     MonthlyDays(0xBFFFFFFF, 0xAD7),
     {2024, 1, 1, 10, 0},
     "invalid"},
    {"the first of excluded months only",
     MonthlyDays(0xFFFFFFFE, 0xFFF),
     {2024, 1, 1, 10, 0},
     "invalid"},
    // Monthly on weekdays of weeks.
    {"the last Sunday of the month (weeks from the end)",
     MonthlyWeekdays(0x7e, 0xef),
     {2024, 3, 1, 10, 0},
     "2024-03-31 08:00:00"},
    {"the last Sunday of the next month",
     MonthlyWeekdays(0x7e, 0xef),
     {2024, 3, 31, 10, 0},
     "2024-04-28 08:00:00"},
    {"Sundays of the weeks counted from the end (0x0f)",
     MonthlyWeekdays(0x7e, 0x0f),
     {2024, 3, 31, 10, 0},
     "2024-04-07 08:00:00"},
    {"the second Tuesday of June",
     MonthlyWeekdays(0x7b, 0xfd, 0xFDF),
     {2024, 3, 1, 10, 0},
     "2024-06-11 08:00:00"},
    // Every N months, by sub-type.
    {"every other month on days 15 and 30",
     Months(0, 1, 14, Date(2024, 1, 10)),
     {2024, 1, 30, 10, 0},
     "2024-03-15 08:00:00"},
    {"N and the day step stored as all ones: every day", Months(0, 0xFFFF, 0xFFFFFFFF), kTuesday,
     "2024-03-06 08:00:00"},
    {"a day step of 32 days", Months(0, 0, 31), kTuesday, "invalid"},
    {"29 February by the month mask",
     Months(kMonthsByMask, 0xFFD, 28),
     {2024, 3, 1, 10, 0},
     "2028-02-29 08:00:00"},
    {"the 31st of April by the month mask: ten years, then none",
     Months(kMonthsByMask, 0xFF7, 30),
     {2024, 3, 1, 10, 0},
     "invalid"},
    {"every third month on the last day",
     Months(kMonthsDayMask, 2, 0x7FFFFFFF, Date(2024, 2, 1)),
     {2024, 2, 29, 10, 0},
     "2024-05-31 08:00:00"},
    {"every other month on the first Monday",
     Months(kMonthsWeekdays, 1, 0x7d, Date(2024, 1, 1), 0xfe),
     {2024, 1, 2, 10, 0},
     "2024-03-04 08:00:00"},
    {"a type above 4 keeps the day's start", [](task_parameters& t) { t.Type = 5; }, kTuesday,
     "2024-03-05 08:00:00"},
    // Flags, run state and bounds.
    {"ONCE that has run", WithFlags(kTaskOnce | kTaskExecuted), {2024, 3, 5, 7, 0}, "invalid"},
    {"ONCE while running", WithFlags(kTaskOnce, 2), {2024, 3, 5, 7, 0}, "invalid"},
    {"disabled",
     [](task_parameters& t) { t.Flags &= ~kTaskEnabled; },
     {2024, 3, 5, 7, 0},
     "invalid"},
    {"ONCE_DAY_RUN waiting, tried today",
     [](task_parameters& t) {
         WithFlags(kTaskOnceDayRun, 1)(t);
         t.ReadOnly.LastTried = Stamp(2024, 3, 5, 6, 0);
     },
     {2024, 3, 5, 7, 0},
     "invalid"},
    {"ONCE_DAY_RUN that succeeded today",
     [](task_parameters& t) {
         WithFlags(kTaskOnceDayRun)(t);
         Succeeded(t, Stamp(2024, 3, 5, 6, 0));
     },
     {2024, 3, 5, 7, 0},
     "invalid"},
    {"ONCE_DAY_RUN that succeeded yesterday",
     [](task_parameters& t) {
         WithFlags(kTaskOnceDayRun)(t);
         Succeeded(t, Stamp(2024, 3, 4, 8, 0));
     },
     {2024, 3, 5, 7, 0},
     "2024-03-05 08:00:00"},
    {"a UTC task in winter",
     [](task_parameters& t) { t.FlagsEx |= kTaskExUtc; },
     {2024, 3, 5, 7, 0},
     "2024-03-05 09:00:00"},
    {"a UTC task in summer",
     [](task_parameters& t) { t.FlagsEx |= kTaskExUtc; },
     {2024, 7, 5, 9, 0},
     "2024-07-05 10:00:00"},
    {"a UTC task's day is the UTC day",
     [](task_parameters& t) {
         Weekly(0, 0x7d)(t);  // Monday only
         t.FlagsEx |= kTaskExUtc;
         t.Time = TimeOfDay(23, 30);
     },
     {2024, 3, 4, 10, 0},
     "2024-03-05 00:30:00"},
    {"End before the next start",
     [](task_parameters& t) { t.End = Date(2024, 3, 5); },
     {2024, 3, 5, 9, 0},
     "invalid"},
    {"End on the day of the next start",
     [](task_parameters& t) { t.End = Date(2024, 3, 6); },
     {2024, 3, 5, 9, 0},
     "2024-03-06 08:00:00"},
    {"until a second before the start",
     [](task_parameters&) {},
     {2024, 3, 5, 9, 0},
     "invalid",
     scheduler_test::kCentralEurope,
     {2024, 3, 6, 7, 59}},
    {"until at the start",
     [](task_parameters&) {},
     {2024, 3, 5, 9, 0},
     "2024-03-06 08:00:00",
     scheduler_test::kCentralEurope,
     {2024, 3, 6, 8, 0}},
    {"an extra start an hour after the last success",
     ExtraStart(3600, 1, 0, false),
     {2024, 3, 5, 6, 30},
     "2024-03-05 07:00:00"},
    {"an extra start raised to from",
     ExtraStart(3600, 1, 0, false),
     {2024, 3, 5, 7, 30},
     "2024-03-05 07:30:00"},
    {"an extra start left before from",
     ExtraStart(3600, 1, 0, false),
     {2024, 3, 5, 7, 30},
     "2024-03-05 07:00:00",
     scheduler_test::kCentralEurope,
     kNoLimit,
     true},
    {"an extra start before the day's start",
     ExtraStart(600, 2, 1, true),
     {2024, 3, 5, 7, 5},
     "2024-03-05 07:10:00"},
    {"no extra start once the count reached the limit",
     ExtraStart(600, 2, 2, true),
     {2024, 3, 5, 7, 5},
     "2024-03-05 08:00:00"},
};

TEST(NextStartTest, FindsTheNextStartByTypeFlagsAndBounds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedZone zone(c.zone);
        task_parameters task = TimeTask(kTriggerDaily, 8, 0);
        c.setup(task);
        const SchedTime from =
            At(c.from.year, c.from.month, c.from.day, c.from.hour, c.from.minute);
        const SchedTime until = c.until.year == 0 ? SchedTime()
                                                  : At(c.until.year, c.until.month, c.until.day,
                                                       c.until.hour, c.until.minute);
        SchedTime out = At(2000, 1, 1, 0, 0);
        GetNextStartTime(task, from, until, c.no_raise, out);
        EXPECT_EQ(Text(out.InFrame(false)), c.expected);
        EXPECT_EQ(out.IsUtc(), (task.FlagsEx & kTaskExUtc) != 0);
    }
}

TEST(NextStartTest, KnowsTheScheduledDays) {
    ScopedZone zone(scheduler_test::kCentralEurope);
    task_parameters task = TimeTask(kTriggerDaily, 8, 0);
    Daily(task, 2, Date(2024, 3, 1));
    task.End = Date(2024, 3, 10);
    EXPECT_FALSE(IsScheduledDay(task, At(2024, 2, 29, 12, 0))) << "before Begin";
    EXPECT_TRUE(IsScheduledDay(task, At(2024, 3, 1, 0, 0)));
    EXPECT_FALSE(IsScheduledDay(task, At(2024, 3, 2, 12, 0)));
    EXPECT_TRUE(IsScheduledDay(task, At(2024, 3, 10, 23, 59, 59)));
    EXPECT_FALSE(IsScheduledDay(task, At(2024, 3, 13, 12, 0))) << "after End";
    EXPECT_FALSE(IsScheduledDay(task, SchedTime()));

    // Steps stored as all ones: every day, week or month, never a division by zero.
    for (const uint8_t type : {kTriggerDaily, kTriggerWeekly, kTriggerMonths}) {
        task_parameters every = TimeTask(type, 8, 0);
        SetExtra16(every, 0, 0xFFFF);
        SetExtra32(every, 4, 0xFFFFFFFF);
        for (int day = 1; day <= 31; ++day)
            EXPECT_TRUE(IsScheduledDay(every, At(2024, 3, day, 12, 0))) << int(type) << " " << day;
    }
    task_parameters by_mask = TimeTask(kTriggerMonths, 8, 0);
    SetExtra8(by_mask, 9, kMonthsByMask);
    SetExtra32(by_mask, 4, 0xFFFFFFFF);
    EXPECT_TRUE(IsScheduledDay(by_mask, At(2024, 3, 7, 12, 0)));
}

TEST(NextStartTest, GivesTheNextDaysStartAfterAReference) {
    ScopedZone zone(scheduler_test::kCentralEurope);
    task_parameters task = TimeTask(kTriggerDaily, 8, 0);
    task.TimeInterval = 1800;
    task.EndTime = TimeOfDay(10, 0);
    SchedTime time = At(2024, 3, 5, 8, 0);
    GetNextDayStart(task, time, At(2024, 3, 5, 9, 10));
    EXPECT_EQ(Text(time), "2024-03-05 09:30:00");
    GetNextDayStart(task, time, At(2024, 3, 5, 9, 50));
    EXPECT_EQ(Text(time), "2024-03-06 08:00:00");

    // Every third day, counted from the last successful start while today's start is ahead.
    task_parameters every_third = TimeTask(kTriggerDaily, 8, 0);
    Daily(every_third, 2, Date(2024, 3, 1));
    Succeeded(every_third, Stamp(2024, 3, 2, 8, 0));
    time = At(2024, 3, 5, 8, 0);
    GetNextDayStart(every_third, time, At(2024, 3, 5, 6, 0));
    EXPECT_EQ(Text(time), "2024-03-05 08:00:00");
    GetNextDayStart(every_third, time, At(2024, 3, 5, 9, 0));
    EXPECT_EQ(Text(time), "2024-03-07 08:00:00");
}

}  // namespace
