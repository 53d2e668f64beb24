// The log line of a crontab_task operation: the part word "Task", the operation's name and the
// task's id. For the task's own source files, inside its member functions.
#pragma once

#include "schedule/linux/lib/scheduler_log.h"

#define TASK_LOG(level, function, format, ...) \
    SCHEDULER_PART_LOG(level, id_, "Task", function, format, ##__VA_ARGS__)
