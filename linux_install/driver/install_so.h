// Where the option and text-UI libraries come from: the installed product's uninstall directory
// when the run is the installed uninstaller, else copies out of the program's archive.
#pragma once

#include <string>

// With `from_installed`: the file `name` of the installed library directory (whether it exists
// is the loader's concern); nothing is extracted. Otherwise a copy of the archive member
// (ExtractResource without loading), which its loader deletes; "" when it could not be written.
std::string GetInstallSO(const char* name, bool from_installed);
