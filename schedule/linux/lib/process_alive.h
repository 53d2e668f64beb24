// Whether a process named in one of the scheduler's files or entry names still exists.
#pragma once

#include <cstdint>

// False for 0 and for numbers that are no process id (above the signed range, which kill would
// take for a process group); otherwise whether kill(pid, 0) finds the process. A process of
// another user, which the caller may not signal, exists.
bool IsProcessAlive(uint32_t pid);
