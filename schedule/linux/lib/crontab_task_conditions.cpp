// Whether a task may run: in a run mode at all, at a cron invocation, as a missed start or a
// retry that is due, and now, by its start conditions (the kPending bits of task_record.h). A
// manual run (LastTryType 1) passes over the conditions of the calendar: once a day, the time
// since the last backup, the time window and a postponed run; never over mutexes, servers or
// the host.
#include <string>

#include "core/linex/smb_supp/tcp_socket.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_task_log.h"
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/next_start.h"
#include "schedule/linux/lib/postpone_run_lock.h"
#include "schedule/linux/lib/sched_time.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/scheduler_sleep.h"
#include "schedule/linux/lib/scheduler_text.h"
#include "schedule/linux/lib/task_times.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/time_window.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

// A retry or a missed start counts as due this long ahead.
constexpr int64_t kStartSlack = 30;
// The criteria of a dependent task: the other task ended well, badly, or either way.
constexpr uint32_t kFinishedSucceeded = 1;
// The criteria are compared as whole values, not as bits: a stored 3 is neither "succeeded or
// failed" nor anything else, and no finished task meets it.
constexpr uint32_t kFinishedFailed = 2;
constexpr uint32_t kFinishedAnyhow = 4;
constexpr size_t kGuidUnits = 36;

// Compares calendar days, not a span of 24 hours: 23:50 and 00:10 the next morning are different
// dates, though only 20 minutes apart.
bool SameDate(const SchedDate& a, const SchedDate& b) {
    return a.Day == b.Day && a.Month == b.Month && a.Year == b.Year;
}

}  // namespace

// The order of the tests is the rule. A disabled task is refused in every mode; a manual run then
// passes at once, so a one-time task that has already run can still be started by hand; only the
// other modes are held to the once rule and to their own flag.
bool crontab_task::CheckModeAndFlags(uint32_t mode) {
    const std::string word = ModeToString(mode);
    TASK_LOG(kSchedulerTrace, "CheckModeAndFlags", "Start. mode=%s", word.c_str());
    const uint32_t flags = task_->Flags;
    if ((flags & kTaskEnabled) == 0) {
        TASK_LOG(kSchedulerChange, "CheckModeAndFlags", "Task is disabled, mode=%s flags=%x",
                 word.c_str(), flags);
        return false;
    }
    if (mode == kModeRun) return true;
    if ((flags & kTaskOnce) != 0 && (flags & kTaskExecuted) != 0) {
        TASK_LOG(kSchedulerChange, "CheckModeAndFlags",
                 "FLAG_ONCE && task already executed, mode=%s flags=%x", word.c_str(), flags);
        return false;
    }
    bool result = false;
    switch (mode) {
        case kModeCron:
            result = (flags & kTaskTime) != 0;
            break;
        case kModeLogon:
        case kModeStartup: {
            result = (flags & (mode == kModeLogon ? kTaskLogon : kTaskStartup)) != 0;
            // The delay is slept through right here, so the caller gets its answer only after that
            // many seconds. A task without the flag for this mode doesn't sleep.
            if (result && task_->Delay != 0) {
                if (mode == kModeLogon)
                    TASK_LOG(kSchedulerTrace, "CheckModeAndFlags", "Logon, delay for %u sec",
                             static_cast<unsigned>(task_->Delay));
                else
                    TASK_LOG(kSchedulerTrace, "CheckModeAndFlags", "Startup, delay for %u sec",
                             static_cast<unsigned>(task_->Delay));
                SchedulerSleep(task_->Delay);
            }
            break;
        }
        case kModeShutdown:
            result = (flags & kTaskShutdown) != 0;
            break;
        // These modes need no trigger flag of their own. ScheduleMaxDelayRun and RetryFailedTask,
        // for example, schedule such starts themselves, and the decision was made there. A mode
        // the switch doesn't know is refused.
        case kModeDelay:
        case kModeRetry:
        case kModePostpone:
            result = true;
            break;
        default:
            break;
    }
    TASK_LOG(kSchedulerTrace, "CheckModeAndFlags", "ret=%d", result ? 1 : 0);
    return result;
}

// Looks for a calendar start in the minute that ends now, since an invocation comes somewhat after
// the start it is meant for. Invoked at 10:00:20, it searches from 09:59:20 and so finds a start
// set for 10:00. An invalid time from the search means that there is none.
bool crontab_task::CanRunNow() {
    SchedTime now;
    now.SetNow();
    SchedTime minute_ago = now;
    minute_ago.AddSeconds(-60);
    SchedTime to_run;
    GetNextStartTime(*task_, minute_ago, now, true, to_run);
    TASK_LOG(kSchedulerTrace, "CanRunNow", "Start. minuteAgo %s. now %s, to_run %s",
             SchedTimeToText(minute_ago).c_str(), SchedTimeToText(now).c_str(),
             SchedTimeToText(to_run).c_str());
    if (to_run.IsValid())
        TASK_LOG(kSchedulerTrace, "CanRunNow", "Can run task on: %s", SchedTimeToText(now).c_str());
    else
        TASK_LOG(kSchedulerTrace, "CanRunNow", "Can not run task on: %s",
                 SchedTimeToText(now).c_str());
    return to_run.IsValid();
}

// Answers in one of two ways: by the retry interval while a retry is open, otherwise by the
// calendar from the last try on. Without a valid last try there is nothing to reckon from, and the
// task isn't started.
bool crontab_task::NeedToStart(uint32_t uid) {
    SchedTime now;
    now.SetNow();
    const SchedTime last_try = GetLastTriedTime(*task_);
    if (!last_try.IsValid()) {
        TASK_LOG(kSchedulerChange, "NeedToStart", "False. LastTry %s invalid.",
                 SchedTimeToText(last_try).c_str());
        return false;
    }
    TASK_LOG(kSchedulerTrace, "NeedToStart", "Start. LastTry %s.",
             SchedTimeToText(last_try).c_str());
    uint32_t max = 0, used = 0, interval = 0;
    // The results of these reads aren't looked at. The variables begin at 0, and a zero count or
    // interval leads to the calendar branch below instead of to a retry.
    ReadTaskValueUInt32("TaskFailedRetriesMax", uid, id_, max, 0);
    ReadTaskValueUInt32("TaskFailedRetriesLeft", uid, id_, used, 0);
    ReadTaskValueUInt32("TaskFailedSecondsInterval", uid, id_, interval, 0);
    const std::string now_text = SchedTimeToText(now), last_text = SchedTimeToText(last_try);
    // A retry is open while the count lies between 1 and the maximum: with a maximum of 3, counts
    // 1 to 3 are judged here, 0 and 4 by the calendar. An interval of 0 goes to the calendar too.
    if (used != 0 && used < max + 1 && interval != 0) {
        // With an interval of 600 seconds the retry is due from 571 seconds after the last try, as
        // 571 + 30 is 601. At 570 the sum only equals the interval and isn't enough.
        const bool due = now.GetSeconds() + kStartSlack - last_try.GetSeconds() > interval;
        if (due)
            TASK_LOG(kSchedulerTrace, "NeedToStart",
                     "True. taskFailedRetriesLeft=%d LastTry %s. Now %s. Interval %u.",
                     static_cast<int>(used), last_text.c_str(), now_text.c_str(), interval);
        else
            TASK_LOG(kSchedulerTrace, "NeedToStart",
                     "False. taskFailedRetriesLeft=%d LastTry %s. Now %s. Interval %u.",
                     static_cast<int>(used), last_text.c_str(), now_text.c_str(), interval);
        // The answer is final either way: while a retry is open, the calendar isn't asked.
        return due;
    }
    SchedTime next;
    // The search begins at the last try, not at the present time, so that a start which fell
    // between the two is found.
    GetNextStartTime(*task_, last_try, SchedTime(), true, next);
    next.AddSeconds(kStartSlack);
    const bool due = next.IsValid() && next.GetSeconds() < now.GetSeconds();
    if (due)
        TASK_LOG(kSchedulerTrace, "NeedToStart",
                 "True. taskFailedRetriesLeft=%d nextForLast %s. Now %s", static_cast<int>(used),
                 SchedTimeToText(next).c_str(), now_text.c_str());
    else
        TASK_LOG(kSchedulerTrace, "NeedToStart",
                 "False. taskFailedRetriesLeft=%d nextForLast %s. Now %s", static_cast<int>(used),
                 SchedTimeToText(next).c_str(), now_text.c_str());
    return due;
}

// Holds the run back while the latest successful run under the policy is younger than the
// interval. The caller must look at failure before it uses the result, since 0 is returned both
// for an error and for a condition that is met. The pending argument only goes into the log.
uint32_t crontab_task::LastBackupPending(uint32_t pending, uint32_t& failure) {
    std::string policy;
    uint32_t interval = 0;
    if ((failure = ReadTaskValueText("TimeSinceLastBackupPolicyGuid", OwnerUid(), id_, policy)) !=
        kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "GetTaskPendingFlags",
                 "TimeSinceLastBackupPolicyGuid read error. ret=%d pending=%d",
                 static_cast<int>(failure), static_cast<int>(pending));
        return 0;
    }
    if ((failure = ReadTaskValueUInt32("TimeSinceLastBackupSecondsInterval", OwnerUid(), id_,
                                       interval, 0)) != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "GetTaskPendingFlags",
                 "TimeSinceLastBackupSecondsInterval read error. ret=%d pending=%d",
                 static_cast<int>(failure), static_cast<int>(pending));
        return 0;
    }
    if (owner_ == nullptr) return 0;
    SchedTime now;
    now.SetNow();
    bool noted = false;
    uint32_t smallest = 0;
    task_file_record other{};
    while (owner_->ReadNextTask(other) == kSchedulerOk) {
        std::string other_policy;
        if ((failure = ReadTaskValueText("PolicyGuid", OwnerUid(), other.Id, other_policy)) !=
            kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "GetTaskPendingFlags", "PolicyGuid read error. ret=%d",
                     static_cast<int>(failure));
            return 0;
        }
        // A task counts only if its policy text is the same and it has a valid successful start.
        // No task is left out by its id, so this task's own runs count too if it carries the
        // policy.
        if (other_policy != policy) continue;
        const SchedTime last = GetLastSuccessfulStart(other.Task);
        if (!last.IsValid()) continue;
        const uint32_t since = static_cast<uint32_t>(now.GetSeconds() - last.GetSeconds());
        // noted marks that smallest holds a real age. Without it the initial 0 would stay the
        // minimum for good and look like a backup made just now.
        if (!noted || since < smallest) smallest = since;
        noted = true;
    }
    // With an interval of 86400 and successful runs 100000 and 50000 seconds ago, the smallest age
    // is 50000 and the run is held back. If no successful run was found, nothing holds it back.
    return noted && interval > smallest ? kPendingLastBackup : 0;
}

// The caller must hold the task lock through the lock argument: the host test lets it go and takes
// it again. failure comes before the result, and TryRun looks at it first, because the bits may be
// incomplete when it is set. TryRun calls this again on each pass, so the answer is only good for
// the moment.
uint32_t crontab_task::GetTaskPendingFlags(flockhelper& lock, uint32_t& mutex_no,
                                           uint32_t& server_no, uint32_t& failure) {
    TASK_LOG(kSchedulerTrace, "GetTaskPendingFlags", "Start.");
    failure = kSchedulerOk;
    const bool manual = task_->ReadOnly.LastTryType == kTryManual;
    uint64_t deadline = 0;
    if ((failure = ReadTaskValueUInt64("MaxDelayForTriggerTime", OwnerUid(), id_, deadline, 0)) !=
        kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "GetTaskPendingFlags",
                 "Can'n read MaxDelayForTriggerTime. ret=%d", static_cast<int>(failure));
        return failure;
    }
    // Once the deadline set by ScheduleMaxDelayRun has passed, the conditions are skipped and 0 is
    // returned. With a wait that set it at 10:00:00 and a delay of 3600 seconds, this happens from
    // 11:00:01 on.
    if (deadline != 0 && static_cast<uint64_t>(GetSchedulerTime()) > deadline) {
        // The deadline is cleared before the run is let through. If that can't be saved, the call
        // fails, as an old deadline left in the file would lift the conditions for later runs as
        // well.
        if ((failure = WriteTaskValueUInt64("MaxDelayForTriggerTime", OwnerUid(), id_, 0)) !=
            kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "GetTaskPendingFlags",
                     "Can'n save MaxDelayForTriggerTime. ret=%d", static_cast<int>(failure));
            return failure;
        }
        TASK_LOG(kSchedulerTrace, "GetTaskPendingFlags", "OK. pending=%d", 0);
        return 0;
    }
    uint32_t pending = 0;
    if (task_->Mutexes != 0 || task_->Clients != 0) {
        mutex_no = 0;
        server_no = 0;
    }
    if (task_->Mutexes != 0) pending = TryPendingMutexes(task_->Mutexes, mutex_no);
    if (task_->Clients != 0) {
        TryPendingServers(task_->Clients, server_no, failure);
        if (failure != kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "GetTaskPendingFlags",
                     "TryPendingServers error. ret=%d pending=%d", static_cast<int>(failure),
                     static_cast<int>(pending));
            return pending;
        }
    }
    // The start date of the last run counts, whatever its exit code: a run that failed today also
    // uses up the day.
    if ((task_->Flags & kTaskOnceDayRun) != 0 && !manual) {
        SchedTimeStamp today{};
        GetCurTime(&today);
        if (SameDate(today.Date, task_->ReadOnly.Last.Run.Date)) pending |= kPendingOnceADay;
    }
    if ((task_->FlagsEx & kTaskExSinceLastBackup) != 0 && !manual) {
        // LastBackupPending returns 0 on an error, so the bits found so far are unchanged when the
        // method leaves.
        pending |= LastBackupPending(pending, failure);
        if (failure != kSchedulerOk) return pending;
    }
    if ((task_->FlagsEx & kTaskExTimeWindow) != 0 && !manual) {
        SchedTime now;
        now.SetNow();
        if (OutsideTimeWindow(*task_, now)) pending |= kPendingTimeWindow;
    }
    if ((task_->FlagsEx & kTaskExHostAvailable) != 0) {
        std::string host;
        if ((failure = ReadTaskValueText("HostToBeAvailableName", OwnerUid(), id_, host)) !=
            kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "GetTaskPendingFlags",
                     "HostToBeAvailableName read error. ret=%d", static_cast<int>(failure));
            return pending;
        }
        // Without a host name there is nothing to test, and the condition doesn't hold the run
        // back even though its flag is set.
        if (!host.empty()) {
            uint32_t port = 0;
            if ((failure = ReadTaskValueUInt32("HostToBeAvailablePort", OwnerUid(), id_, port,
                                               0)) != kSchedulerOk) {
                TASK_LOG(kSchedulerChange, "GetTaskPendingFlags",
                         "HostToBeAvailablePort read error. ret=%d", static_cast<int>(failure));
                return pending;
            }
            // Nobody waits on the task while the connection is tried.
            lock.Unlock();
            // Declared outside the block so that the answer outlives the socket, which is closed
            // and destroyed before the lock is asked for again. Getting a descriptor is the whole
            // test; nothing is sent.
            bool reachable;
            {
                TCPSocket socket(host.c_str(), port, 0);
                reachable = socket.GetDescriptor() >= 0;
                socket.Close();
            }
            // Without the lock the caller must not go on, since it would change and save the
            // record as if it still held it. Hence a failure and not just another pending bit.
            if (lock.LockExclusive(true) != 0) {
                TASK_LOG(kSchedulerChange, "GetTaskPendingFlags", "Lock error");
                failure = kSchedulerAccessDenied;
                return pending;
            }
            if (!reachable) pending |= kPendingHost;
        }
    }
    // Only asks whether the lock is busy. TryRun waits on a lock made with the same two arguments,
    // and the pairs have to stay alike, or it would wait for something other than what was found
    // busy here.
    if (!manual && PostponeRunLock("pending", task_->Product).IsBusy())
        pending |= kPendingPostponedRun;
    TASK_LOG(kSchedulerTrace, "GetTaskPendingFlags", "OK. pending=%d", static_cast<int>(pending));
    return pending;
}

// Tells whether the end of another task should start this one. The other task's policy is read by
// its id, the trigger and the criteria by this task's own, both under the same owner. A value that
// can't be read means no. seconds is filled in before the decision, so it has a meaning for the
// caller only when the answer is true.
bool crontab_task::IsTriggeredByFinishedTask(const task_file_record& finished, uint32_t& seconds) {
    std::string finished_policy, trigger;
    uint32_t policy_flag = 0, criteria = 0;
    if (ReadTaskValueText("PolicyGuid", OwnerUid(), finished.Id, finished_policy) != kSchedulerOk ||
        ReadTaskValueUInt32("IsPolicyFlag", OwnerUid(), id_, policy_flag, 0) != kSchedulerOk ||
        ReadTaskValueUInt32("TaskFinishedSecondsInterval", OwnerUid(), id_, seconds, 0) !=
            kSchedulerOk ||
        ReadTaskValueText("TaskFinishedOrPolicyGuid", OwnerUid(), id_, trigger) != kSchedulerOk ||
        ReadTaskValueUInt32("TaskFinishedCriteria", OwnerUid(), id_, criteria, 0) != kSchedulerOk)
        return false;
    const bool dependent = (task_->FlagsEx & kTaskExDependent) != 0;
    const uint32_t exit_code = finished.Task.ReadOnly.Last.ExitCode;
    // With a policy flag of 0 the trigger text names a single task by its Guid; otherwise it names
    // a policy, and the end of a task under that policy can count.
    if (policy_flag == 0) {
        // Here every exit code other than 0 is a failure; IsFailedExitCode isn't asked. With
        // criteria 2, an exit code of 5 triggers and 0 doesn't; with 4 both do.
        const bool criterion = criteria == kFinishedAnyhow ||
                               (criteria == kFinishedSucceeded && exit_code == 0) ||
                               (criteria == kFinishedFailed && exit_code != 0);
        const std::u16string guid = FieldText(finished.Task.Guid, kGuidUnits);
        return criterion && dependent && trigger == NarrowCopy(guid.data(), guid.size());
    }
    // For a policy the criteria play no part: only an exit code of 0 triggers, and the finished
    // task can keep itself out with kTaskExNoPolicyTrigger. That flag is read from the finished
    // task, the dependent flag from this one.
    return exit_code == 0 && dependent && (finished.Task.FlagsEx & kTaskExNoPolicyTrigger) == 0 &&
           trigger == finished_policy;
}
