/*
 * Gives the registration its pause, shell path, port and clock, each taken from an override when
 * one is set and from the real source otherwise. The setters only store a pointer or number, and
 * the next call of the matching function picks it up. Zero or null means no override.
 */
#include "linux_install/registration/registration_seams.h"

#include <unistd.h>

#include <atomic>
#include <ctime>

namespace {

std::atomic<void (*)(uint32_t)> sleep_for_testing{nullptr};
const char* role_shell_for_testing = nullptr;
int32_t server_port_for_testing = 0;
// Read by the poller thread and the main thread alike.
std::atomic<int64_t (*)()> clock_for_testing{nullptr};

}  // namespace

namespace Registration {

void SleepSeconds(uint32_t seconds) {
    if (auto fake = sleep_for_testing.load()) return fake(seconds);
    // sleep returns the seconds left when a signal handler interrupts it, so the loop finishes the
    // wait: 10 seconds cut short after 4 go on with another 6.
    for (uint32_t left = seconds; left != 0;) left = sleep(left);
}

const char* RoleShellPath() {
    return role_shell_for_testing != nullptr ? role_shell_for_testing : "/usr/sbin/veltsh";
}

int32_t ServerPort() { return server_port_for_testing != 0 ? server_port_for_testing : 443; }

int64_t NowSeconds() {
    if (auto fake = clock_for_testing.load()) return fake();
    return static_cast<int64_t>(time(nullptr));
}

void detail::SetSleepForTesting(void (*sleep)(uint32_t)) { sleep_for_testing = sleep; }
void detail::SetRoleShellForTesting(const char* path) { role_shell_for_testing = path; }
void detail::SetServerPortForTesting(int32_t port) { server_port_for_testing = port; }
void detail::SetClockForTesting(int64_t (*now)()) { clock_for_testing = now; }

}  // namespace Registration
