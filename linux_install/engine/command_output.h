// The standard output of a shell command as one text: the package queries of rpm, the feature
// probes of the rpm install method and the shell version behind a package-name rewrite.
#pragma once

#include <string>

// Runs `command_line` through the shell (loader variables removed) and returns everything it
// wrote to standard output; the command and the text go to the log at debug level. Empty text
// when the command could not be started. `status`, when given, receives the exit code (0 to
// 255), or -1 when the command could not be started or did not end normally.
std::string ReadCommandOutput(const std::string& command_line, int* status = nullptr);
