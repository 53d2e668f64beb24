// The installer's temporary directory (MakeTempFilePath is one of the engine's services).
#pragma once

#include <string>

// The value of --tmp-dir, or "/var/tmp".
std::string GetInstallerTempDir();
