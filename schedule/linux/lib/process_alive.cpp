/*
 * Probes a process id with signal 0, which tests for existence and permission but delivers
 * nothing.
 */
#include "schedule/linux/lib/process_alive.h"

#include <signal.h>

#include <cerrno>
#include <limits>

bool IsProcessAlive(uint32_t pid) {
    if (pid == 0 || pid > static_cast<uint32_t>(std::numeric_limits<pid_t>::max())) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
