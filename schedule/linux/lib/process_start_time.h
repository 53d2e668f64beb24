// When a process started, to tell a process from a later one that was given the same id.
#pragma once

#include <cstdint>
#include <ctime>

// The wall-clock time at which the process started, from the start time in "/proc/<pid>/stat"
// (clock ticks after boot): false when the process does not exist or its entry cannot be read.
bool GetProcessStartTime(uint32_t pid, timespec& start);
