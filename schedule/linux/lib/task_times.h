// The points in time of a task's run state, as local SchedTime records (the stamps are local
// time); invalid where a stamp holds no date.
#pragma once

#include "schedule/linux/lib/sched_time.h"
#include "schedule/linux/lib/task_record.h"

SchedTime StampTime(const SchedTimeStamp& stamp);

// The later of LastChanged and LastTried; the valid one when only one is.
SchedTime GetReferenceTime(const task_parameters& task);
SchedTime GetLastTriedTime(const task_parameters& task);
// Last.Run when the last run succeeded (no LastError, an exit stamp with a date, exit code 0)
// and started after PreviousSuccessful.Run (or that is invalid); otherwise
// PreviousSuccessful.Run.
SchedTime GetLastSuccessfulStart(const task_parameters& task);
