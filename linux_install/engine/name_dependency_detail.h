// Test-only seam of the package-name rewrites.
#pragma once

namespace Engine::detail {

// The command whose output gives the shell's major version; null goes back to asking bash.
// `command` must stay valid while it is in use.
void SetShellVersionCommandForTesting(const char* command);

}  // namespace Engine::detail
