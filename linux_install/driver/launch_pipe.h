// Commands of the kernel-module steps whose output the installer reads: dkms and the
// weak-modules script. Each command runs through "/bin/bash" "-c" and is logged.
#pragma once

#include <cstdio>
#include <string>

// Logs "Launching '<command>'." and starts the command with its standard output on the stream
// (LinuxEx::POpen); null when it cannot start, after logging why. Close it with LinuxEx::PClose.
FILE* LaunchPipe(const std::string& command);

// Runs the command through LaunchPipe and reads its whole output. False when it could not
// start; otherwise `exit_code` is its exit code (-1 when it did not end normally).
bool ReadPipeCommand(const std::string& command, std::string& output, int& exit_code);
