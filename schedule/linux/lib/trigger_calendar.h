// The calendar of one task's trigger, worked out once for a computation: the frame of its dates
// and times (UTC with FlagsEx 0x40, else local time), its Begin and End bounds, the bases of its
// day, week and month intervals, and the rule by which a civil day qualifies. Days are civil day
// numbers of the frame's dates (days from 1970-01-01).
#pragma once

#include <cstdint>
#include <optional>

#include "schedule/linux/lib/sched_time.h"
#include "schedule/linux/lib/task_record.h"

class TriggerCalendar {
public:
    explicit TriggerCalendar(const task_parameters& task);

    bool IsUtc() const { return utc_; }
    // N of the day, week and month intervals (the stored N - 1 plus one, in 16 bits); 0 means
    // every one.
    uint32_t Interval() const { return interval_; }
    // Begin at 00:00:00 and End at 23:59:59; invalid when the task has none.
    const SchedTime& Begin() const { return begin_; }
    const SchedTime& End() const { return end_; }

    // The day of `time` in the frame.
    int64_t DayOf(const SchedTime& time) const;
    // The point in time of a day at a time of day, in the frame.
    SchedTime At(int64_t day, const SchedTimeOfDay& time) const;

    // Within Begin and End, on a day that qualifies.
    bool IsScheduled(const SchedTime& time) const;
    // Whether the day qualifies by the trigger's type: its masks and intervals.
    bool DayQualifies(int64_t day) const;
    // The first day after `day` that qualifies; none when the trigger excludes every day or
    // its search runs out (2,928 days for monthly days, ten years for months by mask, 4,800
    // months, a full cycle of the calendar, for the other monthly triggers).
    std::optional<int64_t> NextDay(int64_t day) const;

private:
    std::optional<int64_t> NextWeekDay(int64_t day) const;
    std::optional<int64_t> NextMonthDay(int64_t day) const;
    // The first day of the next month worth searching after the month of `month_index`.
    int64_t MonthSkip(int64_t month_index) const;
    bool MonthQualifies(int64_t month_index) const;

    const task_parameters& task_;
    bool utc_;
    SchedTime begin_;
    SchedTime end_;
    int64_t day_base_ = 0;
    int64_t week_base_ = 0;
    int64_t month_base_ = 0;
    uint32_t interval_ = 0;
};
