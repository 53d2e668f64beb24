/*
 * Walks a user's numbered task folders and carries out operations on single tasks. The object
 * keeps no list of tasks: DirGetTasksSet reads the folder afresh, DirNextTaskId picks the next id
 * from that set and ReadNextTask loads it, which is the walk that FindTaskByProcessId and
 * ExecuteStartupShutdown use. In a walk the record is both result and cursor, so its Id must
 * survive from one step to the next. CreateTask and DeleteTask work on the task first and on the
 * crontab second, and an error in the first step returns before the crontab call.
 */
#include "schedule/linux/lib/crontab_user.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/file/utils.h"
#include "schedule/linux/lib/cron_schedule.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_user_log.h"
#include "schedule/linux/lib/dir_entries.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/next_start.h"
#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/scheduler_interface.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/task_times.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

// FlagsLater: the task may start later than its startup or shutdown.
constexpr uint32_t kLaterStartupShutdown = 0x2;

}  // namespace

crontab_user::crontab_user(int32_t uid, const std::string& user_name)
    : uid_(uid), user_name_(user_name) {
    InitSchedulerInterface(user_name);
}

crontab_user::~crontab_user() = default;

// Counts up alongside the sorted set until a gap shows: {1, 2, 4} gives 3 and an empty set gives
// 1. Starting at lower_bound(1) passes over a folder named 0, because an id of 0 means "no task"
// to the walk and "new task" to CreateTask.
uint32_t crontab_user::GetFreeTaskId(const std::set<uint32_t>& ids) {
    uint32_t id = 1;
    for (auto at = ids.lower_bound(1); at != ids.end() && *at == id; ++at) ++id;
    USER_LOG(kSchedulerTrace, 0, "GetFreeTaskId", "id=%d", static_cast<int>(id));
    return id;
}

uint32_t crontab_user::DirGetTasksSet(std::set<uint32_t>& ids) {
    ids.clear();
    std::unique_ptr<rio_dir> dir =
        OpenSchedulerSubdir(SchedulerDir::kUserTasks, static_cast<uint32_t>(uid_));
    std::vector<std::string> names;
    // ListEntryNames has emptied the names when it fails, so a folder that has to be made here
    // yields an empty set and not an error.
    if (dir != nullptr && !ListEntryNames(SchedulerDirPath(*dir), names))
        static_cast<void>(CreateDirTree(*dir));
    for (const std::string& name : names) {
        unsigned id = 0;
        // The conversion stops at the first character that is not a digit, so "12" and "12.old"
        // both give 12, which the set holds once.
        if (std::sscanf(name.c_str(), "%u", &id) == 1) ids.insert(id);
    }
    USER_LOG(kSchedulerChange, 0, "DirGetTasksSet", "Found %llu tasks",
             static_cast<unsigned long long>(ids.size()));
    return kSchedulerOk;
}

uint32_t crontab_user::DirNextTaskId(uint32_t previous) {
    USER_LOG(kSchedulerTrace, 0, "DirNextTaskId", "Start. prev=%d", static_cast<int>(previous));
    std::set<uint32_t> ids;
    const uint32_t result = DirGetTasksSet(ids);
    if (result != kSchedulerOk || ids.empty()) {
        USER_LOG(kSchedulerTrace, 0, "DirNextTaskId", "Fail. ret=%d", static_cast<int>(result));
        return 0;
    }
    // The previous id need not exist any more: with {2, 5, 9}, both 5 and 7 lead to 9, and 9 leads
    // to 0. A walk therefore goes on even when the task it stood on has been deleted meanwhile.
    const auto next = ids.upper_bound(previous);
    const uint32_t id = next == ids.end() ? 0 : *next;
    USER_LOG(kSchedulerTrace, 0, "DirNextTaskId", "next=%d", static_cast<int>(id));
    return id;
}

uint32_t crontab_user::ReadNextTask(task_file_record& record) {
    // A task that fails to load moves the loop on from its own id, so the ids strictly rise and
    // one bad task neither stops the walk nor is tried again in it.
    for (uint32_t id = DirNextTaskId(record.Id); id != 0; id = DirNextTaskId(id)) {
        crontab_task task(id, this, &record, nullptr);
        if (task.Load() == kSchedulerOk) {
            // The walk goes on from the folder's id, whatever the file says.
            record.Id = id;
            USER_LOG(kSchedulerTrace, id, "ReadNextTask", "OK.");
            return kSchedulerOk;
        }
        USER_LOG(kSchedulerChange, id, "ReadNextTask", "Can't load.");
    }
    USER_LOG(kSchedulerTrace, 0, "ReadNextTask", "No more tasks.");
    return kSchedulerNoTask;
}

// Three paths share this method. A new task without kTaskTime returns right after
// task.CreateTask(), a new one with the flag is then also saved under the lock and scheduled, and
// an update goes straight to the lock.
uint32_t crontab_user::CreateTask(task_file_record& record) {
    USER_LOG(kSchedulerTrace, record.Id, "CreateTask", "Start.");
    std::set<uint32_t> ids;
    if (const uint32_t result = DirGetTasksSet(ids); result != kSchedulerOk) {
        USER_LOG(kSchedulerTrace, record.Id, "CreateTask", "Can't get TasksSet.ret=%d",
                 static_cast<int>(result));
        return result;
    }
    const bool timed = (record.Task.Flags & kTaskTime) != 0;
    if (record.Id == 0) {
        record.Id = GetFreeTaskId(ids);
        USER_LOG(kSchedulerTrace, record.Id, "CreateTask", "New ID %d",
                 static_cast<int>(record.Id));
        USER_LOG(kSchedulerChange, record.Id, "CreateTask", "Creating new task");
        crontab_task task(record.Id, this, &record, nullptr);
        const uint32_t result = task.CreateTask();
        if (!timed) {
            USER_LOG(kSchedulerTrace, record.Id, "CreateTask", "ret=%d", static_cast<int>(result));
            return result;
        }
        if (result != kSchedulerOk) {
            USER_LOG(kSchedulerTrace, record.Id, "CreateTask", "Fail. ret=%d",
                     static_cast<int>(result));
            return result;
        }
    }
    {
        // The braces bound the lock: flockhelper's destructor closes the descriptor at their end,
        // so the task file is released before ModifySchedule starts.
        crontab_task task(record.Id, this, &record, nullptr);
        flockhelper lock(task.GetTaskFilePath());
        // With true the call waits for another holder, so a nonzero answer means that the lock
        // file could not be opened or locked, not that it was busy.
        if (lock.LockExclusive(true) != 0) {
            USER_LOG(kSchedulerChange, record.Id, "CreateTask", "TFile access denied: %s",
                     task.GetTaskFilePath().c_str());
            return kSchedulerAccessDenied;
        }
        if (const uint32_t saved = task.Save(kStampLastChanged); saved != kSchedulerOk) {
            USER_LOG(kSchedulerChange, record.Id, "CreateTask", "Save error. ret=%d",
                     static_cast<int>(saved));
            return saved;
        }
    }
    uint32_t result = ModifySchedule(user_name_, record.Id, record.Task);
    // The task is already saved here, so a schedule without a start time still counts as success.
    // Any other error goes back to the caller with the saved file left in place.
    if (result == kSchedulerNoStartTime) {
        USER_LOG(kSchedulerChange, record.Id, "CreateTask", "Unable to schedule task. ret=%ld",
                 static_cast<long>(result));
        result = kSchedulerOk;
    }
    USER_LOG(kSchedulerTrace, record.Id, "CreateTask", "ret=%d", static_cast<int>(result));
    return result;
}

uint32_t crontab_user::GetTaskInfo(task_file_record& record) {
    crontab_task task(record.Id, this, &record, nullptr);
    const uint32_t result = task.GetTaskInfo();
    USER_LOG(kSchedulerTrace, record.Id, "GetTaskInfo", "ret=%d", static_cast<int>(result));
    return result;
}

uint32_t crontab_user::DeleteTask(task_file_record& record) {
    USER_LOG(kSchedulerTrace, record.Id, "DeleteTask", "Start.");
    crontab_task task(record.Id, this, &record, nullptr);
    if (const uint32_t result = task.DeleteTask(); result != kSchedulerOk) {
        USER_LOG(kSchedulerChange, record.Id, "DeleteTask", "Fail. ret=%d",
                 static_cast<int>(result));
        return result;
    }
    // The flag is read from the record after the deletion, so the record must hold the task's
    // flags by then for its crontab lines to go. An error from CancelSchedule is returned although
    // the task itself is already deleted.
    if ((record.Task.Flags & kTaskTime) != 0) return CancelSchedule(user_name_, record.Id);
    USER_LOG(kSchedulerChange, record.Id, "DeleteTask", "OK.");
    return kSchedulerOk;
}

uint32_t crontab_user::TerminateTask(task_file_record& record) {
    crontab_task task(record.Id, this, &record, nullptr);
    const uint32_t result = task.TerminateTask(false);
    USER_LOG(kSchedulerChange, record.Id, "TerminateTask", "ret=%d", static_cast<int>(result));
    return result;
}

uint32_t crontab_user::CancelWaitingTask(task_file_record& record) {
    crontab_task task(record.Id, this, &record, nullptr);
    const uint32_t result = task.TerminateWrapper();
    USER_LOG(kSchedulerChange, record.Id, "CancelWaitingTask", "ret=%d", static_cast<int>(result));
    return result;
}

uint32_t crontab_user::CheckAccountId(task_file_record& record) {
    USER_LOG(kSchedulerChange, record.Id, "CheckAccountId", "Is not implemented!");
    return kSchedulerOk;
}

uint32_t crontab_user::CheckAccountTp(task_file_record& record) {
    USER_LOG(kSchedulerChange, record.Id, "CheckAccountTp", "Is not implemented!");
    return kSchedulerOk;
}

uint32_t crontab_user::PostponeTask(task_file_record& record) {
    crontab_task task(record.Id, this, &record, nullptr);
    return task.PostponeTask();
}

uint32_t crontab_user::CancelTaskRetries(uint32_t task_id) {
    USER_LOG(kSchedulerTrace, task_id, "CancelTaskRetries", "Start.");
    task_file_record record;
    // The caller gives only an id, so the rest of the record is zeroed to keep indeterminate
    // values away from crontab_task.
    std::memset(&record, 0, sizeof record);
    record.Id = task_id;
    crontab_task task(task_id, this, &record, nullptr);
    return task.CancelRetries();
}

uint32_t crontab_user::FindTaskByProcessId(task_file_record& record) {
    const uint32_t pid = record.Id;
    // The walk uses a record of its own, so the caller's stays untouched unless a task matches.
    // Its zeroed Id makes the walk begin at the smallest id, and the first match in id order wins.
    task_file_record task;
    std::memset(&task, 0, sizeof task);
    while (ReadNextTask(task) == kSchedulerOk) {
        if ((task.Task.Flags & kTaskEnabled) != 0 && task.Task.ReadOnly.ProcessId == pid) {
            record.Id = task.Id;
            record.Task.InternalUser = task.Task.InternalUser;
            return kSchedulerOk;
        }
    }
    return kSchedulerNoTask;
}

uint32_t crontab_user::ExecuteStartupShutdown(uint32_t mode) {
    USER_LOG(kSchedulerTrace, 0, "ExecuteStartupShutdown", "Start. mode=%s",
             ModeToString(mode).c_str());
    if (mode != kModeStartup && mode != kModeShutdown) return kSchedulerInvalidParameter;
    const uint32_t required = kTaskEnabled | (mode == kModeStartup ? kTaskStartup : kTaskShutdown);
    uint32_t result = kSchedulerOk;
    task_file_record record;
    std::memset(&record, 0, sizeof record);
    while (ReadNextTask(record) == kSchedulerOk) {
        const task_parameters& task = record.Task;
        bool run = false;
        uint32_t run_mode = mode;
        if ((task.Flags & kTaskOrLater) != 0 || (task.FlagsLater & kLaterStartupShutdown) != 0) {
            if ((task.Flags & kTaskStartup) != 0 || mode == kModeShutdown) {
                run = true;
            } else {
                // A start missed while the machine was down is made up now.
                SchedTime next, now;
                // The next start is counted from the task's reference time, not from now, so it
                // can lie in the past. If it comes out as second 1500 and now is 2000, the start
                // was missed and the task runs; at 2500 it is still to come and the task is left
                // alone.
                GetNextStartTime(task, GetReferenceTime(task), SchedTime(), false, next);
                now.SetNow();
                run = next.IsValid() && next.GetSeconds() <= now.GetSeconds();
                run_mode = kModeRun;
            }
        } else {
            // Comparing with the whole mask demands both bits; a test for nonzero would let a
            // disabled startup task through.
            run = (task.Flags & required) == required;
        }
        if (!run) continue;
        // The next task is read only after this wait returns. An error is logged and does not keep
        // the remaining tasks from running.
        result = WrapperCommand(static_cast<int32_t>(record.Id), run_mode).RunWait(0);
        if (result != kSchedulerOk)
            USER_LOG(kSchedulerChange, record.Id, "ExecuteStartupShutdown", "RunWait error. ret=%d",
                     static_cast<int>(result));
    }
    USER_LOG(kSchedulerTrace, 0, "ExecuteStartupShutdown", "ret=%d", static_cast<int>(result));
    return result;
}
