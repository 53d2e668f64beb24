/*
 * Ties timed condition waits to the monotonic clock: the condition variable and the deadline must
 * both use it, since a timed wait compares the two.
 */
#include "core/common/unix/monotonic_wait.h"

namespace Common::detail {

void InitMonotonicCondition(pthread_cond_t* condition) {
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

timespec MonotonicDeadline(uint32_t milliseconds) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // With 700,000,000 ns on the clock, 1500 ms gives 1,200,000,000 here, so the deadline is 1 + 1
    // seconds later with 200,000,000 ns.
    const uint64_t nanoseconds =
        static_cast<uint64_t>(now.tv_nsec) + static_cast<uint64_t>(milliseconds % 1000) * 1000000;
    timespec deadline;
    deadline.tv_sec =
        now.tv_sec + milliseconds / 1000 + static_cast<time_t>(nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return deadline;
}

}  // namespace Common::detail
