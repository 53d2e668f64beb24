// The scheduler interface's process-wide state: whether the caller runs as root, its process id
// in log lines, session and pipe names, and its log name.
#pragma once

#include <cstdint>
#include <string>

// Sets the process id (getpid), the account kind (root when the effective user is 0) and the
// log name. The scheduler's own programs call it first; without it the process id is 0, the
// log name "unknown", and isRoot answers true.
void InitSchedulerInterface(const std::string& log_name);

// Whether the caller runs as root; true (with an INIT_FAILED line) before the initialisation.
bool isRoot();

int32_t GetSchedulerProcessId();
std::string GetSchedulerLogName();
