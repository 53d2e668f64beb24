// Test-only seam of the kernel facts: the release that uname would give.
#pragma once

namespace Driver::detail {

// `release` must stay valid while it is in use; null goes back to uname.
void SetKernelReleaseForTesting(const char* release);

}  // namespace Driver::detail
