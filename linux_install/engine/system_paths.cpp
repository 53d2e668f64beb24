/*
 * Puts one process-wide prefix, empty until SetSystemRootForTesting sets it, before each path.
 */
#include "linux_install/engine/system_paths.h"

#include "linux_install/engine/installer_detail.h"

namespace {

// Built on first use, so static initialisers elsewhere can already call SystemPath.
std::string& Root() {
    static std::string root;
    return root;
}

}  // namespace

std::string SystemPath(const std::string& path) { return Root() + path; }

namespace Engine::detail {

void SetSystemRootForTesting(const std::string& root) { Root() = root; }

}  // namespace Engine::detail
