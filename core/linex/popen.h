// A popen replacement on the process creation of this layer: the command runs through
// "/bin/bash" "-c" without LD_LIBRARY_PATH and LD_PRELOAD, and the stream reads its
// standard output.
#pragma once

#include <cstdio>
#include <string>

namespace LinuxEx {

// env: null-terminated environment edits as for StartProcess, or null. Null on failure.
FILE* POpen(const std::string& command_line, const char* const* env = nullptr);

// Closes a stream from POpen and waits for its command: the exit code 0 to 255, or -1 (also
// for a stream that POpen did not return, which is then left open).
int PClose(FILE* stream);

}  // namespace LinuxEx
