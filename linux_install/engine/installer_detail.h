// Test-only seams of the installer object: where the machine's fixed places lie, and the
// process-wide instance.
#pragma once

#include <string>

namespace Engine::detail {

// Puts `root` before every fixed system path (empty: the real ones).
void SetSystemRootForTesting(const std::string& root);
// Destroys the instance, so that the next Installer::Instance builds a new one.
void ResetInstallerForTesting();

}  // namespace Engine::detail
