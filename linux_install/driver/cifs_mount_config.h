// The line of the agent's configuration that makes it mount shares through cifs, on
// distributions whose rules ask for it.
#pragma once

#include <string>

// Appends "export NOSMBFS=1\n" to the file at `path` unless a line of it already holds that
// text (a last line without its line feed gets one first); a file that cannot be opened is left
// alone.
void AddNoSmbfsLine(const std::string& path);
