// What the rpm and yum install methods share: their settings, the building of command lines
// that must fit a fixed length, and the starting of commands, each shown to the tests'
// observer first.
#pragma once

#include <cstddef>
#include <string>

#include "linux_install/engine/install_method_detail.h"

const Engine::detail::RpmMethodSettings& RpmMethodSettings();

// Hands the command line to the tests' observer, if any.
void NoteCommand(const std::string& command_line);

// The printf text of `format`, or false when it would be longer than `limit` characters: a cut
// command line would lose its last options or part of a name.
bool FormatCommand(std::string& command, size_t limit, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// RunProcessAndWait: the exit code, -1 when the command did not end normally.
int RunCommandAndWait(const std::string& command_line);
// True when the C library's system() ran the command and it exited with 0.
bool SystemSucceeds(const std::string& command_line);
