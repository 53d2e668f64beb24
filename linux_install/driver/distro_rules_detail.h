// Test-only seam of the distribution rules.
#pragma once

namespace Driver::detail {

// Empties the table and forgets the detected distribution, as at the start of a run.
void ForgetDistroForTesting();

}  // namespace Driver::detail
