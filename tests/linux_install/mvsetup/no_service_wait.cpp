// The installer's test build: the same program without the 2-second wait between a service's
// start and its status, so that the scenario tests do not sleep.
#include "linux_install/driver/service_control_detail.h"

namespace {

void NoWait(unsigned) {}

// Before main, like every other start-up table of the program.
const bool kNoWait = (Driver::detail::SetServiceStartWaitForTesting(NoWait), true);

}  // namespace
