// Scheduling tasks through cron: the lines of a task in a user's crontab section, or a direct
// start of the wrapper when cron cannot start it in time. Each operation holds the crontab lock
// for its whole duration. Answers: 0; 15014 no valid start time; 15017 an invalid command;
// a direct start's 127; and the crontab's own failures (CronFile: 2, 5, 87, 127), which leave
// the section as it was.
#pragma once

#include <cstdint>
#include <string>

#include "schedule/linux/lib/task_record.h"

// A run of the task in `mode` in `delay` seconds: a daily line at that minute, or, when that
// is less than a minute ahead, the wrapper started now in the background with "-w <delay>" and
// no line (cron would start the run a second time).
uint32_t Schedule(const std::string& user, uint32_t task_id, uint32_t mode, uint32_t delay);
// The task's trigger line (mode "cron") from its next start that cron can still make.
uint32_t Schedule(const std::string& user, uint32_t task_id, const task_parameters& task);

// Removes the line of the task and mode, or every line of the task.
uint32_t CancelSchedule(const std::string& user, uint32_t task_id, uint32_t mode);
uint32_t CancelSchedule(const std::string& user, uint32_t task_id);

// The trigger line for a TIME task, no line for any other.
uint32_t ModifySchedule(const std::string& user, uint32_t task_id, const task_parameters& task);
