// The time-window condition of a task: each day a window opens at RecurringTimeIntervalStart
// (local time, or UTC with FlagsEx 0x2000000) and stays open RecurringTimeIntervalDuration
// seconds, also past midnight into the next day. DayMaskForTimeIntervalCondition bit 7 turns
// the window round (the task may run only outside it); bits 0 to 6 name weekdays (0 = Sunday)
// on which the task may not run at all.
#pragma once

#include "schedule/linux/lib/sched_time.h"
#include "schedule/linux/lib/task_record.h"

// Whether the window holds the task back at `now` (a local record).
bool OutsideTimeWindow(const task_parameters& task, const SchedTime& now);
