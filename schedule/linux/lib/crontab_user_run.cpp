// The runs of the user's tasks are not offered by this build: their operations answer 50 (not
// supported) and change nothing. The wrapper's entry already refuses a session id that is not
// of the scheduler's own form, before anything else.
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/session_id.h"

uint32_t crontab_user::RunTask(bool /*postponed*/, task_file_record& /*record*/) {
    return kSchedulerNotSupported;
}

uint32_t crontab_user::SimulateRunningTask(uint32_t /*task_id*/, const task_run_result& /*run*/,
                                           uint32_t /*exit_code*/) {
    return kSchedulerNotSupported;
}

uint32_t crontab_user::CompletePostponedTask(task_file_record& /*record*/, uint32_t /*exit_code*/) {
    return kSchedulerNotSupported;
}

uint32_t crontab_user::ExecuteFromWrapper(uint32_t task_id, uint32_t /*mode*/,
                                          const char* session_id) {
    if (session_id != nullptr && *session_id != '\0' && !IsValidSessionId(session_id)) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, task_id, "%s:%s:Invalid session id.",
                     "User", "ExecuteFromWrapper");
        return kSchedulerInvalidParameter;
    }
    return kSchedulerNotSupported;
}
