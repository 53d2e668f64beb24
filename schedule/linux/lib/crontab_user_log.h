// The log line of a crontab_user operation: the part word "User", the operation's name and the
// id of the task it concerns (0 for none).
#pragma once

#include "schedule/linux/lib/scheduler_log.h"

#define USER_LOG(level, task_id, function, format, ...) \
    SCHEDULER_PART_LOG(level, task_id, "User", function, format, ##__VA_ARGS__)
