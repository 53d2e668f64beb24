// The admission of a decided run: one run at a time per Guid, then the start conditions again
// and again until none holds the run back. While only conditions that the task may wait for
// (FlagsLater, and 0x1 with OR_LATER) do, the caller of the run is released and the run waits
// without the task lock: for a busy mutex or a postponed run until it is let go, for any other
// condition 5 seconds before it looks again.
#include <memory>
#include <string>

#include "schedule/linux/lib/cron_schedule.h"
#include "schedule/linux/lib/crontab_mutex.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_task_log.h"
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/postpone_run_lock.h"
#include "schedule/linux/lib/scheduler_clock.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/scheduler_sleep.h"
#include "schedule/linux/lib/scheduler_text.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

// The pause between two looks at conditions that nothing signals.
constexpr uint32_t kPassPauseSeconds = 5;
constexpr uint32_t kNoInterval = 0xFFFFFFFF;

}  // namespace

bool crontab_task::GuidRunsElsewhere() {
    if ((task_->FlagsEx & kTaskExOneRunPerGuid) == 0 || owner_ == nullptr) return false;
    const std::u16string guid = FieldText(task_->Guid);
    if (guid.empty()) return false;
    task_file_record other{};
    while (owner_->ReadNextTask(other) == kSchedulerOk) {
        if (FieldText(other.Task.Guid) == guid && other.Task.ReadOnly.State != kTaskIdle)
            return true;
    }
    return false;
}

uint32_t crontab_task::TryRun(flockhelper& lock) {
    TASK_LOG(kSchedulerTrace, "TryRun", "Start.");
    if (GuidRunsElsewhere()) {
        TASK_LOG(kSchedulerChange, "TryRun", "Already running.");
        return kSchedulerAlreadyRunning;
    }
    task_run_state& state = task_->ReadOnly;
    state.State = kTaskWaiting;
    state.Flags &= ~kRunSessionReleased;
    Save(0);
    NotifyWaiters(kEventRunDecided, 0);
    bool released = false;
    for (;;) {
        uint32_t mutex_no = 0, server_no = 0, failure = kSchedulerOk;
        const uint32_t pending = GetTaskPendingFlags(lock, mutex_no, server_no, failure);
        if (failure != kSchedulerOk) {
            state.State = kTaskIdle;  // nothing waits any more
            return failure;
        }
        const uint32_t allowed =
            task_->FlagsLater | ((task_->Flags & kTaskOrLater) != 0 ? kPendingOrLater : 0);
        const uint32_t failing = pending & ~allowed;
        state.LastTryFailFlags = failing;
        if (pending == 0) {
            SchedulerLog(kSchedulerChange, kSchedulerLogMask, id_, "TryRun: pending == 0");
            if (task_->Mutexes != 0 && GetMutexes(task_->Mutexes) != kSchedulerOk) continue;
            break;
        }
        if (failing != 0) {
            state.State = kTaskIdle;
            Save(0);
            NotifyWaiters(kEventRunRefused, failing);
            TASK_LOG(kSchedulerChange, "TryRun", "Fail 0x%x.", failing);
            return kSchedulerInvalidParameter;
        }
        if (!released) {
            released = true;
            state.Flags |= kRunSessionReleased;
            NotifySession(kSchedulerOk, true);
            NotifyWaiters(kEventRunWaits, allowed);
        }
        lock.Unlock();
        if ((pending & kPendingMutex) != 0) {
            TASK_LOG(kSchedulerChange, "TryRun", "wait for mutex %d", static_cast<int>(mutex_no));
            WaitMutex(mutex_no);  // let go at once
            TASK_LOG(kSchedulerChange, "TryRun", "mutex %d is ready", static_cast<int>(mutex_no));
        }
        if ((pending & kPendingPostponedRun) != 0) {
            TASK_LOG(kSchedulerChange, "TryRun", "wait for postpone run %u", task_->Product);
            PostponeRunLock("pending", task_->Product).Lock();
            TASK_LOG(kSchedulerChange, "TryRun", "postpone run %u is ready", task_->Product);
        }
        ScheduleMaxDelayRun();
        if ((pending & (kPendingMutex | kPendingPostponedRun)) == 0)
            SchedulerSleep(kPassPauseSeconds);
        if (lock.LockExclusive(true) != 0) {
            TASK_LOG(kSchedulerChange, "TryRun", "Lock error");
            state.State = kTaskIdle;
            return kSchedulerAccessDenied;
        }
    }
    if ((task_->FlagsEx & kTaskExClearMutexLater) != 0) task_->FlagsLater &= ~kPendingMutex;
    TASK_LOG(kSchedulerTrace, "TryRun", "OK.");
    return kSchedulerOk;
}

void crontab_task::ScheduleMaxDelayRun() {
    if ((task_->FlagsEx & kTaskExMaxDelay) == 0 || task_->ReadOnly.State != kTaskWaiting) return;
    uint64_t deadline = 0;
    ReadTaskValueUInt64("MaxDelayForTriggerTime", OwnerUid(), id_, deadline, 0);
    if (deadline != 0) return;
    uint32_t delay = 0;
    ReadTaskValueUInt32("MaxDelayForTriggerSecondsInterval", OwnerUid(), id_, delay, 0);
    if (delay == kNoInterval) return;
    deadline = static_cast<uint64_t>(GetSchedulerTime()) + delay;
    if (WriteTaskValueUInt64("MaxDelayForTriggerTime", OwnerUid(), id_, deadline) != kSchedulerOk)
        return;
    if (const uint32_t result = Schedule(OwnerName(), id_, kModeDelay, delay);
        result != kSchedulerOk)
        SchedulerLog(kSchedulerScheduleLevel, kSchedulerScheduleMask, id_,
                     "Impossible to schedule delay task. Retcode is %ld",
                     static_cast<long>(result));
}
