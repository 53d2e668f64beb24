/*
 * Treats three fixed exit codes as no failure.
 */
#include "schedule/linux/lib/task_exit_code.h"

bool IsFailedExitCode(uint32_t exit_code) {
    return exit_code != 0 && exit_code != 2 && exit_code != 8;
}
