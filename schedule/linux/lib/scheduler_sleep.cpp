/*
 * Waits with nanosleep unless SetSleepForTesting has installed a function, which then gets the
 * seconds instead; an empty function brings back the real sleep.
 */
#include "schedule/linux/lib/scheduler_sleep.h"

#include <time.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "schedule/linux/lib/scheduler_detail.h"

namespace {

std::function<void(uint32_t)>& Sleeper() {
    static std::function<void(uint32_t)> sleeper;
    return sleeper;
}

}  // namespace

namespace SchedulerDetail {

void SetSleepForTesting(std::function<void(uint32_t seconds)> sleeper) {
    Sleeper() = std::move(sleeper);
}

}  // namespace SchedulerDetail

void SchedulerSleep(uint32_t seconds) {
    if (Sleeper()) return Sleeper()(seconds);
    timespec left{static_cast<time_t>(seconds), 0};
    // An interrupted nanosleep stores the remaining time in left, so the next pass sleeps only the
    // rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
