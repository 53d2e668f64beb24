/*
 * Carries out scheduling requests by combining a wrapper command, a start time and the user's
 * crontab. Each operation opens a `CronFile` first, so the lock covers the choice of the time as
 * well as the edit, and then changes the section in memory. `Written` flushes the result and
 * merges the two outcomes into one answer. A run too near for cron gets no line and is started
 * directly.
 */
#include "schedule/linux/lib/cron_schedule.h"

#include "schedule/linux/lib/cron_file.h"
#include "schedule/linux/lib/cron_time.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

constexpr char kPart[] = "PShed";

void Log(int32_t level, uint32_t task_id, const char* operation, const char* text) {
    SchedulerLog(level, kSchedulerLogMask, task_id, "%s:%s:%s", kPart, operation, text);
}

uint32_t LogResult(uint32_t task_id, const char* operation, uint32_t result) {
    SchedulerLog(kSchedulerChange, kSchedulerLogMask, task_id, "%s:%s:ret=%d", kPart, operation,
                 static_cast<int>(result));
    return result;
}

// The edit's result, or the crontab's failure to be read or written when the edit succeeded.
uint32_t Written(CronFile& cron, uint32_t result) {
    const uint32_t flushed = cron.Flush(true);
    return result == kSchedulerOk ? flushed : result;
}

}  // namespace

uint32_t Schedule(const std::string& user, uint32_t task_id, uint32_t mode, uint32_t delay) {
    // A failed read is not tested here. The edit then works on an empty image, and `Flush` answers
    // the read's result without writing.
    CronFile cron(user);
    const WrapperCommand command(static_cast<int32_t>(task_id), mode);
    if (!command.IsValid()) {
        Log(kSchedulerChange, task_id, "Schedule", "Incorrect command.");
        return kSchedulerBadCommand;
    }
    SchedTime start;
    // The clock is read after the lock was obtained, so time spent waiting for the lock does not
    // use up the delay.
    start.SetNow();
    start.AddSeconds(delay);
    uint32_t result = CheckValidCronTime(start);
    if (result == kSchedulerNoStartTime) return LogResult(task_id, "Schedule", result);
    // The check reads the clock again. A delay of 0 can therefore already lie in the past, and a
    // delay of 60 can have shrunk to 59 and be too early; both mean a direct start.
    if (result == kSchedulerTimeTooEarly || result == kSchedulerTimeInPast) {
        Log(kSchedulerChange, task_id, "Schedule",
            "Running cronwrapper directly, without help of cron");
        // This path does not depend on the crontab, so the run starts even when the crontab could
        // not be read.
        return LogResult(task_id, "Schedule", command.RunNoWait(delay));
    }
    std::string line;
    result = command.CreateCronEntry(start, line);
    if (result == kSchedulerOk) cron.AddEntry(line);
    return LogResult(task_id, "Schedule", Written(cron, result));
}

uint32_t Schedule(const std::string& user, uint32_t task_id, const task_parameters& task) {
    CronFile cron(user);
    const WrapperCommand command(static_cast<int32_t>(task_id), kModeCron);
    if (!command.IsValid()) {
        Log(kSchedulerChange, task_id, "Schedule", "Incorrect command.");
        return kSchedulerBadCommand;
    }
    SchedTime start;
    start.SetNow();
    uint32_t result = kSchedulerOk;
    SchedTime previous;
    // Each round replaces `start` by the task's next start after it, until one is far enough
    // ahead. At 10:00:20, a task due at 10:01 and 10:16 is refused the first, 40 seconds away, and
    // the second round accepts 10:16.
    for (;;) {
        result = CorrectTime(task, start);
        if (result == kSchedulerOk) {
            std::string line;
            result = command.CreateCronEntry(start, task, line);
            cron.AddEntry(line);
            break;
        }
        // Only a start that is too early is worth another round; a missing or past one ends the
        // search.
        if (result != kSchedulerTimeTooEarly) break;
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, task_id,
                     "%s:%s:Impossible to schedule task at %s. Too early for cron.", kPart,
                     "Schedule", SchedTimeToText(start).c_str());
        // A start no later than the one before would be found again and again.
        if (previous.IsValid() && start.GetSeconds() <= previous.GetSeconds()) {
            result = kSchedulerNoStartTime;
            break;
        }
        previous = start;
    }
    // After a failed search no line was added, so the flush writes nothing and the section keeps
    // what it had.
    return LogResult(task_id, "Schedule", Written(cron, result));
}

uint32_t CancelSchedule(const std::string& user, uint32_t task_id, uint32_t mode) {
    Log(kSchedulerChange, task_id, "CancelSchedule", "Start.");
    CronFile cron(user);
    const WrapperCommand command(static_cast<int32_t>(task_id), mode);
    if (!command.IsValid()) {
        Log(kSchedulerChange, task_id, "CancelSchedule", "Incorrect command.");
        return kSchedulerBadCommand;
    }
    cron.RemoveEntry(command);
    // Cancelling a line that is not there is a success: nothing changed, and the flush answers 0
    // without writing.
    return Written(cron, kSchedulerOk);
}

uint32_t CancelSchedule(const std::string& user, uint32_t task_id) {
    Log(kSchedulerChange, task_id, "CancelSchedule", "Start.");
    CronFile cron(user);
    cron.Remove(task_id);
    return Written(cron, kSchedulerOk);
}

uint32_t ModifySchedule(const std::string& user, uint32_t task_id, const task_parameters& task) {
    Log(kSchedulerTrace, task_id, "ModifySchedule", "Start.");
    // `AddEntry` replaces the task's existing line of mode "cron", so no cancel is needed first;
    // lines of its other modes stay. The branch below removes the lines of all modes.
    if ((task.Flags & kTaskTime) != 0) return Schedule(user, task_id, task);
    return CancelSchedule(user, task_id);
}
