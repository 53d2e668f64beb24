// Test-only seam of the service control: the wait between a service's start and its status.
#pragma once

namespace Driver::detail {

// Called in place of sleep(seconds); null goes back to sleep.
void SetServiceStartWaitForTesting(void (*wait)(unsigned seconds));

}  // namespace Driver::detail
