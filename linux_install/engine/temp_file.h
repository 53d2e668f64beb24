// The capture of a command's standard error (the rpm runner): an anonymous temporary file,
// the swap of two descriptors, and reading the file back as text.
#pragma once

#include <cstdio>
#include <string>

// An open stream on a new temporary file in the temporary directory that has no name any more,
// so it disappears when closed. Throws FatalError (message 443) when it cannot be made.
FILE* CreateTempFile();

// Throws the FatalError (message 443) that a temporary file or folder at `path` could not be
// made for the reason `error_number`.
[[noreturn]] void ThrowTempCreateFailure(const std::string& path, int error_number);

// The whole file from its start: each line without its leading blanks and tabs, followed by
// one "\n" (a line that had a line end keeps it, so it is followed by two).
std::string ReadFileTrimmed(FILE* file);

// Swaps what descriptors a and b refer to; a second call with the same arguments restores
// both. Returns the result of closing the temporary duplicate, or -1 when nothing was swapped.
int RedirectStderrToFile(int a, int b);
