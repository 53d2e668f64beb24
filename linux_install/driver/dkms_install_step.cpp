/*
 * Turns the text and exit code of one dkms run into the caller's next step by plain substring
 * search. It keeps no state, so the caller's two flags are what stop an uninstall or a tarball
 * load from repeating.
 */
#include "linux_install/driver/dkms_install_step.h"

namespace {

bool Holds(const std::string& output, const char* text) {
    return output.find(text) != std::string::npos;
}

}  // namespace

DkmsInstallStep DecideDkmsInstallStep(const std::string& output, int exit_code,
                                      bool uninstalled_once, bool tarball_reloaded) {
    if (!uninstalled_once && Holds(output, "This module/version combo is already installed"))
        return DkmsInstallStep::kUninstallAndRetry;
    // Tested before the exit code, so this text leads to a build even when dkms returned 0.
    if (Holds(output, "Could not locate blkshot") ||
        (Holds(output, "Your kernel headers for kernel") && Holds(output, "cannot be found")))
        return DkmsInstallStep::kBuild;
    if (exit_code == 0) return DkmsInstallStep::kSuccess;
    if (Holds(output, "Could not find module source directory") ||
        Holds(output, "DKMS tree does not contain") ||
        Holds(output, "Could not locate dkms.conf file"))
        return tarball_reloaded ? DkmsInstallStep::kFinalFailure : DkmsInstallStep::kReloadTarball;
    if (Holds(output, "Install Completed")) return DkmsInstallStep::kSuccess;
    return DkmsInstallStep::kFailure;
}
