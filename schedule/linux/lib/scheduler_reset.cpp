/*
 * Clears the settings, log file and interface state together, each through its owner's function.
 */
#include "schedule/linux/lib/scheduler_reset.h"

#include "schedule/linux/lib/scheduler_detail.h"

namespace SchedulerDetail {

void ResetSchedulerStateForTesting() {
    ForgetSchedulerSettings();
    ForgetSchedulerLogFile();
    ForgetSchedulerInterface();
}

}  // namespace SchedulerDetail
