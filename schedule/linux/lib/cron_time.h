// Whether a start time suits cron, which starts a line at the earliest in the next minute.
#pragma once

#include <cstdint>

#include "schedule/linux/lib/sched_time.h"
#include "schedule/linux/lib/task_record.h"

// 0 when the start lies at least 60 seconds after now; 15015 when it lies less than that
// ahead, 15016 when it lies before now, 15014 when it is invalid.
uint32_t CheckValidCronTime(const SchedTime& start);

// Replaces `start` by the task's next start after it (after now when it is invalid) and
// answers CheckValidCronTime for it.
uint32_t CorrectTime(const task_parameters& task, SchedTime& start);
