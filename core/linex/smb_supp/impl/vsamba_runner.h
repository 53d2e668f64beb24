// Running the SMB helper program: finding it, starting it with a command line and reading its
// standard output line by line.
#pragma once

#include <string>
#include <vector>

// Receives each complete output line, without its '\n'.
using VsambaLineCallback = void (*)(const std::string& line, void* context);

// The longest output line delivered; longer lines are dropped whole.
constexpr size_t kMaxVsambaLine = 64 * 1024;

// The first helper path that may be executed, else the first of the table; chosen once.
const char* FindVsambaBinary();

// Starts the helper with `argv` (slot 0 receives the helper's path; null-terminated) and the
// environment `envp` (null: this process's). Its standard input and error are "/dev/null", it
// inherits no other descriptor and starts with no signal blocked and SIGPIPE ignored. With a
// callback, its standard output is read to the end before the call returns. The process id,
// or -1 when it cannot be started.
int RunVsamba(const char** argv, VsambaLineCallback callback, void* context, char** envp);

// Waits for the helper: its exit status 0-255, or -1 when a signal ended it, the wait failed
// or `pid` is -1.
int WaitVsamba(int pid);

// Reads `fd` to its end, delivering each complete line; closes it.
void ReadVsambaOutputLines(int fd, VsambaLineCallback callback, void* context);

// Runs the helper with the command word and its arguments (UTF-8) and waits for it: its exit
// status as WaitVsamba gives it, 127 when it could not be executed.
int RunVsambaAndWait(const std::vector<std::string>& command, VsambaLineCallback callback,
                     void* context);
