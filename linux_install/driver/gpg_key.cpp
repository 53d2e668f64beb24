/*
 * Extracts a public key into rpm's key directory and logs success when a copy was written.
 */
#include "linux_install/driver/gpg_key.h"

#include <unistd.h>

#include <string>

#include "linux_install/driver/resource_extraction.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/system_paths.h"

void InstallGpgKey() {
    const std::string directory = SystemPath("/etc/pki/rpm-gpg");
    const std::string key = directory + "/RPM-GPG-KEY-Veltran";
    // A missing directory is not created, and a readable key is never overwritten.
    if (access(directory.c_str(), X_OK) != 0 || access(key.c_str(), R_OK) == 0) return;
    if (!ExtractResource("gpg_public_key.txt", key.c_str(), false).empty())
        InstallerLog::Info("GPG key installed.");
}
