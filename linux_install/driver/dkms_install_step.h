// What the installer does after one "dkms install" of the snapshot module, read from the
// command's output and exit code.
#pragma once

#include <string>

enum class DkmsInstallStep {
    kUninstallAndRetry,  // an older install of this version is in the way: uninstall it once
    kBuild,              // no module for the running kernel: it must be built
    kSuccess,
    kReloadTarball,  // the dkms tree lacks the module's sources: load the tarball once
    kFinalFailure,   // the tarball was loaded and the sources are still missing
    kFailure,        // any other failure of dkms
};

// The checks in the order that decides: "already installed" (unless uninstalled already), a
// missing module or missing kernel headers, exit code 0, missing sources (the tarball once),
// "Install Completed", anything else.
DkmsInstallStep DecideDkmsInstallStep(const std::string& output, int exit_code,
                                      bool uninstalled_once, bool tarball_reloaded);
