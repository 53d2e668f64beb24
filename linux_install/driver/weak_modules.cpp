/*
 * Looks for an already built module that the running kernel can use instead of compiling one. The
 * dkms tree is loaded from its tarball if it is absent, then its kernel entries are filtered by
 * release name and handed one at a time to weak-modules until one is accepted. The name filter
 * only picks candidates; the verdict comes from the text that weak-modules prints. Each failure
 * returns false to the caller.
 */
#include "linux_install/driver/weak_modules.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/linex/shell_quote.h"
#include "linux_install/driver/dkms_module.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/install_status.h"
#include "linux_install/driver/kernel_module_messages.h"
#include "linux_install/driver/launch_pipe.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/dir_path.h"
#include "linux_install/engine/installer_log.h"

namespace {

constexpr mode_t kWeakUpdatesMode = 0755;

// Whether the dkms tree entry `kernel` may hold modules for the running kernel.
bool SameRhelBase(const std::string& kernel, const std::string& running) {
    if (!IsRhelKernel(running) || !IsRhelKernel(kernel)) return false;
    const std::string base = ExtractKernelBaseVersion(kernel);
    // Without the empty test, two releases that have no base would count as equal.
    // "3.10.0-514.el7.x86_64" and "3.10.0-514.21.2.el7.x86_64" share "3.10.0-514" and match; a
    // "3.10.0-693" kernel does not.
    return !base.empty() && base == ExtractKernelBaseVersion(running);
}

}  // namespace

std::string ExtractKernelBaseVersion(const std::string& release) {
    const size_t dash = release.find('-');
    if (dash == std::string::npos) return std::string();
    // The search starts at the dash, so the dots inside "3.10.0" are passed over.
    const size_t dot = release.find('.', dash);
    if (dot == std::string::npos) return std::string();
    return release.substr(0, dot);
}

bool IsRhelKernel(const std::string& release) {
    // The ".el5" mark has no closing dot because such releases can end there or go on with a
    // suffix, as in "2.6.18-398.el5" and "2.6.18-398.el5PAE".
    for (const char* mark : {".el7.", ".el6.", ".el5"}) {
        if (release.find(mark) != std::string::npos) return true;
    }
    return false;
}

bool InstallModuleViaWeakModules(const char* name, const char* version) {
    InstallerLog::Info("Installing Kernel Modules via Weak-Modules");
    if (!TextUiActive) fprintf(stderr, "%s\n", ConsoleMessage(KernelModuleMessage::kWeakModules));
    struct utsname system;
    if (uname(&system) != 0) {
        InstallerLog::Warning("Uname failed. Cannot continue.");
        return false;
    }
    const RunningKernel running{GetKernelRelease(), system.machine};

    const std::string tree = DkmsTreeDirectory(name, version);
    // The result of the load is dropped on purpose: whether there is a tree to work with is
    // decided by the read that follows.
    if (access(tree.c_str(), F_OK) != 0) static_cast<void>(LoadDkmsTarball(name, version));
    std::vector<std::string> entries;
    if (!ReadDkmsTree(name, version, entries)) return false;
    bool installed = false;
    for (size_t i = 0; !installed && i < entries.size(); ++i) {
        // The name test comes first, so weak-modules is not run for a kernel of another base. The
        // loop ends at the first accepted entry.
        installed = SameRhelBase(entries[i], running.release) &&
                    TryWeakModulesForKernel(entries[i], name, version, running);
    }
    if (!installed) return false;
    InstallerLog::Info("Successfully installed kernel modules via Weak-Modules.");
    if (!TextUiActive)
        fprintf(stderr,
                "The kernel modules have been successfully installed via the weak-modules "
                "script.\n");
    return true;
}

bool TryWeakModulesForKernel(const std::string& kernel, const char* name, const char* version,
                             const RunningKernel& running) {
    const std::string modules =
        DkmsTreeDirectory(name, version) + kernel + "/" + running.machine + "/module";
    // An entry that has no modules for this machine type is passed over before any directory is
    // made.
    if (access(modules.c_str(), F_OK) != 0) return false;
    const std::string weak_updates = "/lib/modules/" + running.release + "/weak-updates/";
    CreateDirPath(weak_updates.c_str(), kWeakUpdatesMode);

    // The directory is one word; the pattern is left to the shell.
    const std::string command = "ls " + LinuxEx::ShellQuoteIfNeeded(modules) +
                                "/*.ko | /sbin/weak-modules  --add-modules --verbose 2>&1";
    std::string output;
    int exit_code = 0;
    if (!ReadPipeCommand(command, output, exit_code)) return false;
    InstallerLog::Info("%s", output.c_str());
    // The exit code is not consulted; only this sentence with the running release counts as
    // success. The command joins standard error to standard output, so the sentence is found
    // whichever stream carries it.
    if (output.find("is compatible with kernel " + running.release) != std::string::npos) {
        // The bit is added with "or", which keeps the status bits set by earlier steps.
        InstallStatus |= InstallStatusBit::kSnapshotModuleBuilt;
        return true;
    }
    InstallerLog::Warning("Module from kernel %s is not compatible with %s", kernel.c_str(),
                          running.release.c_str());
    return false;
}
