/*
 * Installs the module through dkms or weak-modules and lets modprobe give the verdict on either. A
 * dkms failure leads to weak-modules only after a check and a question, while the forced option
 * goes straight there. A route's own success is not enough: the final probe decides the result.
 */
#include "linux_install/driver/kernel_module.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "linux_install/driver/dkms_module.h"
#include "linux_install/driver/kernel_module_messages.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/shell_command.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/weak_modules.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/installer_log.h"

namespace {

constexpr char kWeakModulesScript[] = "/sbin/weak-modules";

// Whether weak-modules may take over after dkms failed.
bool MayUseWeakModules() {
    // Tested before the question, so that nobody is asked about a script that cannot be run.
    if (access(kWeakModulesScript, X_OK) != 0) return false;
    return AskWithScrollableText(
        ConsoleMessage(KernelModuleMessage::kWeakModules),
        "Automatic installation of the kernel modules has failed. The installer will try to "
        "install the required modules via the weak-modules script.\n\nAre you sure that you want "
        "to continue?",
        1, false);
}

}  // namespace

bool InstallKernelModule(const char* name, const char* version) {
    if (Options::forceWeakBlkshot) {
        InstallerLog::Info("Force weak modules specified - use binary blkshot");
        if (!InstallModuleViaWeakModules(name, version)) return false;
    } else if (!BuildModuleWithDkms(name, version)) {
        // The order counts: a missing script or a refusal returns false before weak-modules is
        // started.
        if (!MayUseWeakModules() || !InstallModuleViaWeakModules(name, version)) return false;
    }
    return IsModuleAvailableToModprobe(name);
}

bool IsModuleAvailableToModprobe(const char* name) {
    // Rebuilds the index that modprobe searches; without it a module just installed might not be
    // found.
    RunShellCommand("depmod -a > /dev/null 2>&1");
    // With -n nothing is loaded. The name only picks one of two fixed commands and never enters
    // the shell text.
    const int status =
        RunShellCommand(strcmp(name, "blkshot26") == 0 ? "modprobe -n blkshot26 > /dev/null 2>&1"
                                                       : "modprobe -n blkshot > /dev/null 2>&1");
    // A missing modprobe (127) or a shell that could not start proves nothing.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
