// Which exit codes of a task's command count as a failed run (for its retries).
#pragma once

#include <cstdint>

// False for 0, 2 and 8; true for every other code.
bool IsFailedExitCode(uint32_t exit_code);
