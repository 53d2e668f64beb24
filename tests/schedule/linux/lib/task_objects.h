// Task records and task files for the tests of the task and user objects.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/record_file.h"
#include "schedule/linux/lib/record_tables.h"
#include "schedule/linux/lib/task_record.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_files.h"

namespace scheduler_test {

// A zeroed record of a task with `flags`.
inline task_file_record TaskRecord(uint32_t id, uint32_t flags, uint32_t product = 0) {
    task_file_record record;
    std::memset(&record, 0, sizeof record);
    record.Version = 1;
    record.Id = id;
    record.Task.Flags = flags;
    record.Task.Product = product;
    return record;
}

// An enabled task whose command is "/bin/sh" with `arguments` (shell text).
inline task_file_record ShellTask(uint32_t id, const std::string& arguments,
                                  uint32_t flags = kTaskEnabled) {
    task_file_record record = TaskRecord(id, flags);
    CopyText(record.Task.ExecApp, u"/bin/sh");
    CopyText(record.Task.ExecCmd, Common::U16StringFromUtf8(arguments.c_str()));
    return record;
}

inline std::string TaskDir(const SchedulerEnv& env, uint32_t uid, uint32_t id) {
    return env.DataDir() + "/tasks/user" + std::to_string(uid) + "/" + std::to_string(id);
}

inline std::string TaskFile(const SchedulerEnv& env, uint32_t uid, uint32_t id) {
    return TaskDir(env, uid, id) + "/" + std::to_string(id) + ".tsk";
}

inline std::string InternalDataFile(const SchedulerEnv& env, uint32_t uid, uint32_t id) {
    return TaskDir(env, uid, id) + "/" + std::to_string(id) + ".idata";
}

// Writes a task file (and its folder) as another process of the scheduler would have.
inline void StoreTask(const SchedulerEnv& env, uint32_t uid, const task_file_record& record) {
    ASSERT_EQ(::system(("mkdir -p " + TaskDir(env, uid, record.Id)).c_str()), 0);
    const std::u16string path = Common::U16StringFromUtf8(TaskFile(env, uid, record.Id).c_str());
    ASSERT_EQ(SaveRecordToFile(&record, kTaskFileFields, path.c_str()), 0u);
}

inline void StoreInternalData(const SchedulerEnv& env, uint32_t uid, uint32_t id,
                              uint32_t wrapper_pid, uint32_t task_pid) {
    const task_internal_data data{wrapper_pid, task_pid};
    const std::u16string path = Common::U16StringFromUtf8(InternalDataFile(env, uid, id).c_str());
    ASSERT_EQ(SaveRecordToFile(&data, kInternalDataFields, path.c_str()), 0u);
}

// The task file as it is now; a record of Id 0 when it cannot be read.
inline task_file_record StoredTask(const SchedulerEnv& env, uint32_t uid, uint32_t id) {
    task_file_record record = TaskRecord(0, 0);
    const std::u16string path = Common::U16StringFromUtf8(TaskFile(env, uid, id).c_str());
    if (LoadRecordFromFile(&record, kTaskFileFields, path.c_str()) != 0) return TaskRecord(0, 0);
    return record;
}

inline task_internal_data StoredInternalData(const SchedulerEnv& env, uint32_t uid, uint32_t id) {
    task_internal_data data{0xFFFFFFFF, 0xFFFFFFFF};
    const std::u16string path = Common::U16StringFromUtf8(InternalDataFile(env, uid, id).c_str());
    EXPECT_EQ(LoadRecordFromFile(&data, kInternalDataFields, path.c_str()), 0u);
    return data;
}

// The name of the user who runs the tests, "" when the account has none.
inline std::string UserName() {
    const passwd* account = ::getpwuid(::getuid());
    return account == nullptr ? "" : account->pw_name;
}

}  // namespace scheduler_test
