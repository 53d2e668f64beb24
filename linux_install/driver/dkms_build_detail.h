// Test-only seam of the dkms build: the clock that the progress estimate reads.
#pragma once

#include <cstdint>

namespace Driver::detail {

// Called for the current time in milliseconds of a steady clock; null goes back to the
// system's monotonic clock.
void SetBuildClockForTesting(uint64_t (*now_ms)());

}  // namespace Driver::detail
