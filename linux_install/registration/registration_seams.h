// What the registration takes from the machine and the clock, with the test-only seams that
// replace it: the pause between attempts of the registration tool, the role script's shell, the
// port of the registration and account servers and the clock of the device authorization.
#pragma once

#include <cstdint>

namespace Registration {

// Sleeps `seconds`.
void SleepSeconds(uint32_t seconds);
// "/usr/sbin/veltsh".
const char* RoleShellPath();
// 443: the port of the account server and the registration server.
int32_t ServerPort();
// The current time in seconds.
int64_t NowSeconds();

namespace detail {
// Each null (or 0) goes back to the real one; texts must stay valid while in use.
void SetSleepForTesting(void (*sleep)(uint32_t seconds));
void SetRoleShellForTesting(const char* path);
void SetServerPortForTesting(int32_t port);
void SetClockForTesting(int64_t (*now)());
}  // namespace detail

}  // namespace Registration
