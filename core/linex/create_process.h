// Starting external programs and waiting for them. A command line runs as
// "/bin/bash" "-c" <command line>; a program given by its argument vector is executed as it is,
// without a shell. The child gets only what is given to it: standard descriptors without a pipe
// are "/dev/null", every other descriptor is closed, no signal is blocked, and
// VELTRAN_ERROR_REPORT_FILE is never passed on. Failures give -1; nothing throws. Outside data
// in a command line must be quoted with ShellQuote.
#pragma once

#include <string>
#include <vector>

namespace LinuxEx {

// Starts the command without waiting for it; the caller reaps it (WaitProcess). When input is
// given, *input names the child descriptor that reads a new pipe and receives the parent's
// write end; likewise *output names the child descriptor that writes a pipe and receives the
// parent's read end. The caller owns and closes those ends. env: null-terminated edits,
// "NAME=VALUE" to set and a bare "NAME" to remove; drop_loader_vars removes LD_LIBRARY_PATH
// and LD_PRELOAD (an edit of the same call that sets one of them wins). Returns the pid or -1.
int StartProcess(const char* command_line, bool drop_loader_vars, int* input, int* output,
                 const char* const* env);

// The exit code 0 to 255, or -1 when the start or the wait failed or a signal ended the child.
int RunProcessAndWait(const char* command_line, bool drop_loader_vars = false,
                      const char* const* env = nullptr);

// Like RunProcessAndWait, with everything the child writes to its standard output in output
// (cleared first). Standard error goes to "/dev/null" unless the command redirects it.
int RunProcessAndReadOutput(std::string& output, const char* command_line,
                            bool drop_loader_vars = false, const char* const* env = nullptr);

// RunProcessAndReadOutput for the program argv[0] (a path) with the arguments argv[1...]. No
// shell stands between: what the arguments hold is visible in the program's own command line
// only.
int RunProgramAndReadOutput(std::string& output, const std::vector<std::string>& argv,
                            bool drop_loader_vars = false, const char* const* env = nullptr);

int WaitProcess(int pid);
// -1 for the pid -1, else WaitProcess.
int WaitProcessIfStarted(int pid);

}  // namespace LinuxEx
