// The ids of task runs' sessions: "<seconds>_<microseconds>_<process id>" in decimal. A session
// id becomes part of file paths in the task's folder and of the wrapper's command line.
#pragma once

#include <cstdint>
#include <string>

// Whether `id` has that form: three runs of decimal digits joined by "_", nothing else, in at
// most 127 bytes.
bool IsValidSessionId(const std::string& id);

// Whether a task folder's entry is a session's file or pipe: its name reads as three decimal
// numbers joined by "_" (whatever follows them), the third being the process id of the
// session's creator.
bool ParseSessionFileName(const std::string& name, uint32_t& creator_pid);
