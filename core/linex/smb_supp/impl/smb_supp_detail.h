// Test-only seams of the name resolution helpers.
#pragma once

namespace LinuxEx {
namespace detail {

// The file read in place of "/etc/resolv.conf"; null goes back to it. The text must stay
// valid while in use.
void SetResolvConfPathForTesting(const char* path);

}  // namespace detail
}  // namespace LinuxEx
