// Timed waits measure their deadline on the monotonic clock, so that a change of the wall clock
// neither shortens nor stretches a wait.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace Common::detail {

// Initialises a condition variable whose timed waits take monotonic deadlines.
void InitMonotonicCondition(pthread_cond_t* condition);

// The monotonic time `milliseconds` from now.
timespec MonotonicDeadline(uint32_t milliseconds);

}  // namespace Common::detail
