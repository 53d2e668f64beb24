// One yum command of the yum install method: its output moves the progress display steadily
// forward, and a repository that cannot be reached lets the user stop it; the question after a
// failed install; and the names yum is never given.
#pragma once

#include <string>

class rpmProgress;

// Runs `command_line`, a program and its arguments (no variable assignments in front), with its
// error output joined to its standard output, in the C locale
// and without the loader variables, reading the output until its end. On "Trying other mirror"
// the user (the console: always) may stop it; then the yum started here is killed. Returns 0
// when yum exited with 0, 1 when it could not be started, was stopped or was killed, else its
// exit code. `progress` may be null.
int RunYumCommand(const std::string& command_line, rpmProgress* progress);

// After a failed install: true when the user chose to end the setup ("Exit"). The console never
// asks: the run goes on without the package.
bool AskExitAfterYumFailure();

// True for a package name or capability that yum, or rpm asked whether it is installed, would
// not read as a name: one that begins with '-' (an option) or ends in ".rpm" (a package file,
// whose name rpm expands as macros). Neither program is started with such a name.
bool IsRefusedYumName(const std::string& name);
