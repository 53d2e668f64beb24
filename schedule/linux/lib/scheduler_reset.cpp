#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_reset.h"

namespace SchedulerDetail {

void ResetSchedulerStateForTesting() {
    ForgetSchedulerSettings();
    ForgetSchedulerLogFile();
    ForgetSchedulerInterface();
}

}  // namespace SchedulerDetail
