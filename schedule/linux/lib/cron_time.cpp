/*
 * Decides whether a start leaves cron enough time, and moves a task on to its next start.
 * `CorrectTime` computes that start and passes it to `CheckValidCronTime`, whose answer tells the
 * caller whether to search further.
 */
#include "schedule/linux/lib/cron_time.h"

#include "schedule/linux/lib/next_start.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"

namespace {

constexpr char kPart[] = "PShed";
// A crontab line holds whole minutes. With 60 seconds of lead the start's minute has not begun
// yet: at 07:04:40, a start at 07:05:40 fires at 07:05:00, still ahead.
constexpr int64_t kCronLead = 60;

void Log(int32_t level, const char* operation, const char* text) {
    SchedulerLog(level, kSchedulerLogMask, 0, "%s:%s:%s", kPart, operation, text);
}

}  // namespace

uint32_t CheckValidCronTime(const SchedTime& start) {
    SchedTime now;
    now.SetNow();
    if (!start.IsValid()) {
        Log(kSchedulerChange, "CheckValidCronTime", "Incorrect start time.");
        return kSchedulerNoStartTime;
    }
    if (start.GetSeconds() < now.GetSeconds()) {
        Log(kSchedulerChange, "CheckValidCronTime", "Time in the past.");
        return kSchedulerTimeInPast;
    }
    if (start.GetSeconds() - now.GetSeconds() < kCronLead) {
        Log(kSchedulerChange, "CheckValidCronTime", "Time too early.");
        return kSchedulerTimeTooEarly;
    }
    Log(kSchedulerTrace, "CheckValidCronTime", "OK.");
    return kSchedulerOk;
}

uint32_t CorrectTime(const task_parameters& task, SchedTime& start) {
    // Copied because `start` is also where the new start is stored.
    SchedTime reference = start;
    if (!reference.IsValid()) reference.SetNow();
    GetNextStartTime(task, reference, SchedTime(), false, start);
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:start time %s.", kPart,
                 "CorrectTime", SchedTimeToText(start).c_str());
    return CheckValidCronTime(start);
}
