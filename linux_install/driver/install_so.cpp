/*
 * Resolves a library name to a loadable path, joining it directly to the installed directory or
 * extracting a copy.
 */
#include "linux_install/driver/install_so.h"

#include "linux_install/driver/resource_extraction.h"
#include "linux_install/driver/services/product_dirs.h"
#include "linux_install/engine/installer_log.h"

std::string GetInstallSO(const char* name, bool from_installed) {
    InstallerLog::Debug("GetInstallSO(%s,%d)", name, from_installed ? 1 : 0);
    if (from_installed) return GetInstalledLibraryDir() + name;
    return ExtractResource(name, name, false);
}
