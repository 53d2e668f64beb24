// The runs of a task are not offered by this build: their operations answer 50 (not supported)
// and change nothing.
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/scheduler_results.h"

uint32_t crontab_task::RunTask(uint32_t /*mode*/) { return kSchedulerNotSupported; }

uint32_t crontab_task::SimulateRunningTask(const SchedTimeStamp& /*start*/,
                                           uint32_t /*exit_code*/) {
    return kSchedulerNotSupported;
}

bool crontab_task::NeedToStart(uint32_t /*uid*/) { return false; }

uint32_t crontab_task::CompletePostponedTask(uint32_t /*exit_code*/) {
    return kSchedulerNotSupported;
}

uint32_t crontab_task::ExecuteFromWrapper(uint32_t /*mode*/, int32_t& /*exit_code*/,
                                          task_file_record* /*record*/) {
    return kSchedulerNotSupported;
}
