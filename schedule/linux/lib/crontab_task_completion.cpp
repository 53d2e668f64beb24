// The end of a task's run: its record (exit code, end, the copy of a successful run), the
// waiters' event, the run requests counted while it ran, and the retries of a failed run. Also
// the runs that end outside a wrapper: simulated ones and postponed ones.
#include <unistd.h>

#include <string>

#include "schedule/linux/lib/cron_schedule.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_task_log.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/task_exit_code.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/wrapper_command.h"

// The task lock must be held and the record loaded before the call, as both callers in this file
// see to, because the record is changed in memory and then saved whole. The result is that of the
// save, unless the request counter can't be read or written: then that error is returned instead.
uint32_t crontab_task::TaskCompleted(uint32_t exit_code) {
    task_run_state& state = task_->ReadOnly;
    state.LastError = 0;
    state.ProcessId = 0;
    state.State = kTaskIdle;
    state.Last.ExitCode = exit_code;
    UpdateTimes(kStampLastExit);
    // A successful run is copied only if its end has a day of 1 to 31 and a month of 1 to 12. The
    // copy takes the whole of Last, so the exit code and the end have to be set before it; a
    // failed run leaves the earlier copy as it was.
    const SchedDate& end = state.Last.Exit.Date;
    if (end.Day >= 1 && end.Day <= 31 && end.Month >= 1 && end.Month <= 12 && exit_code == 0)
        state.PreviousSuccessful = state.Last;
    task_->Flags |= kTaskExecuted;
    // The deletion is only marked here, and only if all three bits are set. The executed bit has
    // just been set above, so in effect the other two decide: a task with kTaskOnce but without
    // kTaskAutoDelete stays.
    const uint32_t once = kTaskAutoDelete | kTaskOnce | kTaskExecuted;
    if ((task_->Flags & once) == once) state.Flags |= kRunDeletePending;
    // A failed save is logged and kept for the return value, but it doesn't end the method: the
    // waiters must still hear of the end, and a counted request must still get its run.
    const uint32_t saved = Save(0);
    if (saved != kSchedulerOk)
        TASK_LOG(kSchedulerChange, "TaskCompleted", "Save error. ret=%d", static_cast<int>(saved));
    NotifyWaiters(kEventRunCompleted, exit_code);
    uint32_t counter = 0;
    if (const uint32_t read = ReadTaskValueUInt32("RunCounter", OwnerUid(), id_, counter, 0);
        read != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "TaskCompleted", "RunCounter read error. ret=%d",
                 static_cast<int>(read));
        return read;
    }
    // One request asked for while the run went on is carried out now; the end of that run takes
    // the next one.
    if (counter != 0) {
        // The lower count is written before the run is started. If the write fails, no run starts,
        // since the same request would otherwise still be counted and be carried out again at the
        // next end. With a count of 3, this end writes 2 and starts one run.
        if (const uint32_t written =
                WriteTaskValueUInt32("RunCounter", OwnerUid(), id_, counter - 1);
            written != kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "TaskCompleted", "RunCounter write error. ret=%d",
                     static_cast<int>(written));
            return written;
        }
        WrapperCommand(static_cast<int32_t>(id_), kModeRun).RunNoWait(0);
    }
    TASK_LOG(kSchedulerTrace, "TaskCompleted", "OK.");
    return saved;
}

// Two counts share a name here and go opposite ways: the value file's TaskFailedRetriesLeft goes
// up by one with a failed run, while the field of that name in the task record holds what remains
// and goes down. NeedToStart reads the one in the value file.
bool crontab_task::RetryFailedTask(uint32_t exit_code) {
    if (deleted_) return false;
    TASK_LOG(kSchedulerTrace, "RetryFailedTask", "Start. exitCode=%d.",
             static_cast<int>(exit_code));
    // The task lock was let go at the run's end, and another run of the task may have started
    // since (one that was asked for meanwhile starts then): the count goes into the task file
    // as it is now.
    const auto save_left = [&](uint32_t left) {
        // This lock lives only as long as the lambda's call, so it is gone before anything is
        // scheduled. If the lock or the load fails, the record keeps its old count and the caller
        // isn't told.
        flockhelper lock(task_file_);
        if (lock.LockExclusive(true) != 0 || Load() != kSchedulerOk) return;
        task_->ReadOnly.TaskFailedRetriesLeft = left;
        Save(0);
    };
    // Both counts go back to 0 together. A zero in the value file also makes NeedToStart leave its
    // retry branch and judge the task by its calendar again.
    const auto end_retries = [&] {
        save_left(0);
        WriteTaskValueUInt32("TaskFailedRetriesLeft", OwnerUid(), id_, 0);
    };
    // IsFailedExitCode decides what a failure is, not a plain test against 0. After a run that
    // didn't fail, a retry that may still be scheduled is cancelled too, or it would start the
    // task again without need.
    if (!IsFailedExitCode(exit_code)) {
        end_retries();
        TASK_LOG(kSchedulerTrace, "RetryFailedTask", "Code OK. %d, TaskFailedRetriesLeft=0",
                 static_cast<int>(exit_code));
        CancelSchedule(OwnerName(), id_, kModeRetry);
        return false;
    }
    uint32_t max = 0, used = 0, interval = 0;
    // If one of the three values can't be read, neither count is touched and no retry is scheduled
    // or cancelled.
    if (ReadTaskValueUInt32("TaskFailedRetriesMax", OwnerUid(), id_, max, 0) != kSchedulerOk ||
        ReadTaskValueUInt32("TaskFailedRetriesLeft", OwnerUid(), id_, used, 0) != kSchedulerOk ||
        ReadTaskValueUInt32("TaskFailedSecondsInterval", OwnerUid(), id_, interval, 0) !=
            kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "RetryFailedTask", "Error! Can't read TaskFailed parameters.");
        return false;
    }
    TASK_LOG(kSchedulerTrace, "RetryFailedTask", "RetriesLeft=%d Max=%d Interval=%d",
             static_cast<int>(used), static_cast<int>(max), static_cast<int>(interval));
    const uint32_t used1 = used + 1, max1 = max + 1;
    if (used1 > max1) {
        end_retries();
        CancelSchedule(OwnerName(), id_, kModeRetry);
        TASK_LOG(kSchedulerChange, "RetryFailedTask", "NextRetry=%d", 0);
        return false;
    }
    save_left(max1 - used1);
    WriteTaskValueUInt32("TaskFailedRetriesLeft", OwnerUid(), id_, used1);
    // The counts are already written at this point, so they stand even if the scheduling fails and
    // false is returned.
    if ((task_->FlagsEx & kTaskExRetryFailed) != 0) {
        if (const uint32_t scheduled = Schedule(OwnerName(), id_, kModeRetry, interval);
            scheduled != kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "RetryFailedTask",
                     "Can't schedule retry of the failed task. ret=%ld",
                     static_cast<long>(scheduled));
            return false;
        }
    }
    TASK_LOG(kSchedulerChange, "RetryFailedTask", "NextRetry=%d", 1);
    return true;
}

// Records a run for which no process is started: the given start goes in as if the task had been
// run by hand, and TaskCompleted does the rest, including the waiters' event and the counted
// requests. The lock is held until that is done.
uint32_t crontab_task::SimulateRunningTask(const SchedTimeStamp& start, uint32_t exit_code) {
    TASK_LOG(kSchedulerChange, "SimulateRunningTask", "Simulate task run with retcode %u",
             exit_code);
    if (access(task_file_.c_str(), R_OK) != 0) {
        TASK_LOG(kSchedulerChange, "SimulateRunningTask", "File not found: %s", task_file_.c_str());
        return kSchedulerNoTask;
    }
    flockhelper lock(task_file_);
    if (lock.LockExclusive(true) != 0) {
        TASK_LOG(kSchedulerChange, "SimulateRunningTask", "File access denied: %s",
                 task_file_.c_str());
        return kSchedulerAccessDenied;
    }
    if (const uint32_t loaded = Load(); loaded != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "SimulateRunningTask", "Load error %u", loaded);
        return loaded;
    }
    task_run_state& state = task_->ReadOnly;
    // The state is tested under the lock and after the load, so it is the one in the file now.
    // Going on with a task that isn't idle would overwrite the record of its current run.
    if (state.State != kTaskIdle) {
        TASK_LOG(kSchedulerChange, "SimulateRunningTask", "Task is already running");
        return kSchedulerAlreadyRunning;
    }
    state.LastTryType = kTryManual;
    state.LastTried = start;
    // The start must be in place before TaskCompleted, which copies Last as a whole when the exit
    // code is 0.
    state.Last.Run = start;
    // TryRun ends an admitted run with the same step, so a simulated run leaves the flag as a real
    // one does. TaskCompleted saves the change.
    if ((task_->FlagsEx & kTaskExClearMutexLater) != 0) task_->FlagsLater &= ~kPendingMutex;
    return TaskCompleted(exit_code);
}

uint32_t crontab_task::CompletePostponedTask(uint32_t exit_code) {
    TASK_LOG(kSchedulerTrace, "CompletePostponedTask", "Start. exitCode=%d.",
             static_cast<int>(exit_code));
    // This result stands if no task is loaded or the task isn't postponed; nothing is locked or
    // written then.
    uint32_t result = kSchedulerIncorrectState;
    if (task_ != nullptr && task_->ReadOnly.State == kTaskPostponed) {
        flockhelper lock(task_file_);
        if (lock.LockExclusive(true) != 0) {
            TASK_LOG(kSchedulerChange, "CompletePostponedTask", "TFile access denied: %s",
                     task_file_.c_str());
            return kSchedulerAccessDenied;
        }
        if ((result = Load()) != kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "CompletePostponedTask", "Load error. ret=%d",
                     static_cast<int>(result));
            return result;
        }
        if ((result = TaskCompleted(exit_code)) != kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "CompletePostponedTask", "TaskCompleted ret=%d",
                     static_cast<int>(result));
            return result;
        }
        // CheckAutoDelete comes after TaskCompleted, which may just have marked the task for
        // deletion, and runs with the task lock closed. It is passed over if TaskCompleted reports
        // an error.
        lock.Close();
        CheckAutoDelete();
    }
    TASK_LOG(kSchedulerTrace, "CompletePostponedTask", "ret=%d", static_cast<int>(result));
    return result;
}
