// The runs of the user's tasks: asked for now, simulated, completed after a postponement, and
// the wrapper program's entry with what follows a run (its retries, the tasks that depend on
// it, its maximum delay).
#include <cstring>
#include <string>

#include "schedule/linux/lib/cron_schedule.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/crontab_user_log.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/session_id.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

// Zeroes the whole record so that no field is indeterminate. With an id of 0 it serves as the
// start of a ReadNextTask walk.
task_file_record EmptyRecord(uint32_t id) {
    task_file_record record;
    std::memset(&record, 0, sizeof record);
    record.Id = id;
    return record;
}

}  // namespace

uint32_t crontab_user::RunTask(bool postponed, task_file_record& record) {
    crontab_task task(record.Id, this, &record, nullptr);
    const uint32_t result = task.RunTask(postponed ? kModePostpone : kModeRun);
    USER_LOG(kSchedulerChange, record.Id, "RunTask", "ret=%d", static_cast<int>(result));
    return result;
}

// Gives a simulated run the same aftermath as a real one in ExecuteFromWrapper, namely the
// dependent tasks and then the maximum delay run, but without the retry step.
uint32_t crontab_user::SimulateRunningTask(uint32_t task_id, const task_run_result& run,
                                           uint32_t exit_code) {
    USER_LOG(kSchedulerChange, task_id, "SimulateRunningTask",
             "Start simulating task run with exit code %u", exit_code);
    task_file_record record = EmptyRecord(task_id);
    crontab_task task(task_id, this, &record, nullptr);
    uint32_t result = task.SimulateRunningTask(run.Run, exit_code);
    if (result == kSchedulerOk) {
        TaskFinishedNotify(record);
        // Neither follow-up step is taken when the task is really running; the caller just gets
        // success.
        task.ScheduleMaxDelayRun();
    } else if (result == kSchedulerAlreadyRunning) {
        USER_LOG(kSchedulerChange, task_id, "SimulateRunningTask",
                 "Task is actually running, reporting success");
        result = kSchedulerOk;
    }
    USER_LOG(kSchedulerChange, task_id, "SimulateRunningTask", "ret=%d", static_cast<int>(result));
    return result;
}

uint32_t crontab_user::CompletePostponedTask(task_file_record& record, uint32_t exit_code) {
    crontab_task task(record.Id, this, &record, nullptr);
    return task.CompletePostponedTask(exit_code);
}

// Walks all loadable tasks of the user and asks each whether the finished one triggers it. The
// record is at once the walk's cursor and the candidate's data, so its Id must not change inside
// the loop.
void crontab_user::TaskFinishedNotify(const task_file_record& finished) {
    USER_LOG(kSchedulerChange, finished.Id, "TaskFinishedNotify", "Start");
    task_file_record record = EmptyRecord(0);
    while (ReadNextTask(record) == kSchedulerOk) {
        crontab_task candidate(record.Id, this, &record, nullptr);
        // Filled by the candidate and passed on to Schedule with the dependent task's id.
        uint32_t seconds = 0;
        if (!candidate.IsTriggeredByFinishedTask(finished, seconds)) continue;
        USER_LOG(kSchedulerChange, finished.Id, "TaskFinishedNotify",
                 "Scheduling dependent task %u", record.Id);
        if (const uint32_t result = Schedule(user_name_, record.Id, kModeRun, seconds);
            result != kSchedulerOk) {
            SchedulerLog(kSchedulerScheduleLevel, kSchedulerScheduleMask, finished.Id,
                         "Impossible to schedule dependent task. Retcode is %ld",
                         static_cast<long>(result));
            // The first failure ends the walk. If tasks 3, 5 and 8 depend on the finished one and
            // 5 cannot be scheduled, 3 stays scheduled and 8 is not looked at; as nothing is
            // returned, the log line is the only sign.
            return;
        }
    }
}

uint32_t crontab_user::ExecuteFromWrapper(uint32_t task_id, uint32_t mode, const char* session_id) {
    // A null or empty session id is accepted as "no session"; only a nonempty one has to pass the
    // format check.
    if (session_id != nullptr && *session_id != '\0' && !IsValidSessionId(session_id)) {
        USER_LOG(kSchedulerChange, task_id, "ExecuteFromWrapper", "Invalid session id.");
        return kSchedulerInvalidParameter;
    }
    USER_LOG(kSchedulerChange, task_id, "ExecuteFromWrapper", "Start mode=%s, sessid=%s",
             ModeToString(mode).c_str(), session_id == nullptr ? "" : session_id);
    // Id 0 names no single task: it stands for the user's startup or shutdown tasks, and in any
    // other mode there is nothing to run.
    if (task_id == 0) {
        if (mode == kModeStartup || mode == kModeShutdown) {
            USER_LOG(kSchedulerTrace, 0, "ExecuteFromWrapper", "Startup|shutdown mode");
            return ExecuteStartupShutdown(mode);
        }
        USER_LOG(kSchedulerChange, 0, "ExecuteFromWrapper", "Started uid=%u",
                 static_cast<unsigned>(uid_));
        USER_LOG(kSchedulerChange, 0, "ExecuteFromWrapper", "Zero task, return OK.");
        return kSchedulerOk;
    }
    USER_LOG(kSchedulerChange, task_id, "ExecuteFromWrapper", "Started uid=%u",
             static_cast<unsigned>(uid_));
    crontab_task task(task_id, this, nullptr, session_id);
    const uint32_t uid = static_cast<uint32_t>(uid_);
    uint32_t retries_left = 0;
    ReadTaskValueUInt32("TaskFailedRetriesLeft", uid, task_id, retries_left, 0);
    // A counter that reads 0 is stored as 1 before the run, and any other value stays as it is.
    // The local variable is not updated, so the log below shows the value from before.
    if (retries_left == 0) WriteTaskValueUInt32("TaskFailedRetriesLeft", uid, task_id, 1);
    // Removed before the run, so that an ExitError value found afterwards cannot stem from an
    // earlier run.
    DeleteTaskValueFile("ExitError", uid, task_id);
    USER_LOG(kSchedulerTrace, task_id, "ExecuteFromWrapper", "taskFailedRetriesLeft=%d.",
             static_cast<int>(retries_left));
    task_file_record record = EmptyRecord(0);
    // Stays -1 unless the run sets it; RetryFailedTask takes it unsigned, where -1 becomes
    // 4294967295.
    int32_t exit_code = -1;
    const uint32_t result = task.ExecuteFromWrapper(mode, exit_code, &record);
    USER_LOG(kSchedulerTrace, task_id, "ExecuteFromWrapper",
             "tsk.ExecuteFromWrapper ret=%ld, exitCode=%d", static_cast<long>(result), exit_code);
    // This tests the raw result, before two codes are turned into success below, so a run that
    // ended with one of those gets no retry and triggers no dependent task. The dependent tasks
    // are notified whether or not a retry happened.
    if (result == kSchedulerOk) {
        const bool retried = task.RetryFailedTask(static_cast<uint32_t>(exit_code));
        USER_LOG(kSchedulerTrace, task_id, "ExecuteFromWrapper",
                 "tsk.RetryFailedTask ret=%ld, exitCode=%d, retryHappened=%d", 0L, exit_code,
                 retried ? 1 : 0);
        TaskFinishedNotify(record);
        task.ScheduleMaxDelayRun();
    }
    // An incorrect state or a missing start time is not an error for the wrapper's caller, so both
    // answer 0; other codes pass through.
    const uint32_t answer = result == kSchedulerIncorrectState || result == kSchedulerNoStartTime
                                ? kSchedulerOk
                                : result;
    USER_LOG(kSchedulerTrace, task_id, "ExecuteFromWrapper", "Exit, ret=%ld",
             static_cast<long>(answer));
    return answer;
}
