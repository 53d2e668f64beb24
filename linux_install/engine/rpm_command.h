// One rpm command of the rpm install method: its standard error captured in a file that can
// become the text of a TransactionError, its "--percent" lines fed to the progress display.
#pragma once

#include <cstdio>
#include <string>

class rpmProgress;

// Runs `command_line` through the shell with the process's standard error swapped with
// `output` meanwhile, so that rpm's error output lands in the file; then copies the file into
// the installer log. With `progress`, each "%% <number>" line sets the percent. The output is
// read until its end, or until rpm stays silent for the timeout when there is no progress to
// wait for (or 100 was shown). Returns rpm's exit code, or -1 when the command could not be
// started or did not end normally. Main thread only: nothing else may write to standard error
// while it runs.
int RunRpmCommand(FILE* output, const std::string& command_line, rpmProgress* progress);
