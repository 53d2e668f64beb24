// The scheduler's data folder, "Veltran/Scheduler" below the common application data folder
// ("/var/lib"), and its subfolders. Opening a folder creates nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/include/file/dir.h"

enum class SchedulerDir {
    kTasks,         // "tasks"
    kUserTasks,     // "tasks/user<uid>"
    kTask,          // "tasks/user<uid>/<task id>"
    kLogs,          // "logs"
    kWaitData,      // "waitdata"
    kWaitCommon,    // "waitdata/waitcmn"
    kWaitTask,      // "waitdata/waittask"
    kMutexes,       // "waitdata/mutexes"
    kServers,       // "waitdata/servers"
    kPostponeRuns,  // "waitdata/postpone_runs"
    kLockData,      // "lockdata"
};

// Null only when the file layer cannot open folders at all.
std::unique_ptr<rio_dir> OpenSchedulerDataDir();
// `uid` and `task_id` count only for the folders that name them.
std::unique_ptr<rio_dir> OpenSchedulerSubdir(SchedulerDir dir, uint32_t uid = 0,
                                             uint32_t task_id = 0);

// The path of a folder object as the system's bytes, ending with "/"; empty without one.
std::string SchedulerDirPath(rio_dir& dir);

// The path of a folder that names no user or task, without the final "/": worked out once per
// process (and again after the test seam moves the data folder); empty when it cannot be.
std::string SchedulerFixedDirPath(SchedulerDir dir);
// The path of a task's folder, without the final "/".
std::string SchedulerTaskDirPath(uint32_t uid, uint32_t task_id);
