// When a task starts next: whether a day is one of its trigger's days, and its next start
// time from its trigger, its Begin and End dates, its repeats within a day, its run history and
// its flags. Dates and times of a task with FlagsEx 0x40 are UTC, of any other local time.
#pragma once

#include "schedule/linux/lib/sched_time.h"
#include "schedule/linux/lib/task_record.h"

// Whether `time` lies within Begin and End on a day of the trigger.
bool IsScheduledDay(const task_parameters& task, const SchedTime& time);

// The task's start after `reference` on a later day of its trigger (or a repeat later on the
// reference's own day), into `time`; invalid when there is none. A trigger of another type
// leaves `time` as it is.
void GetNextDayStart(const task_parameters& task, SchedTime& time, const SchedTime& reference);

// The task's next start after `from`, no later than `until` (when valid) and End; invalid when
// there is none. Without `no_raise`, an extra start (ExtraStep after the last successful start)
// that lies before `from` moves to `from`.
void GetNextStartTime(const task_parameters& task, const SchedTime& from, const SchedTime& until,
                      bool no_raise, SchedTime& out);
