/*
 * Gets a kernel module installed by running dkms commands and reading their output.
 * BuildModuleWithDkms extends PATH, looks for a module already built for the running kernel or
 * else checks the build tools, and then enters InstallLoop. The loop repeats "dkms install" and
 * lets DecideDkmsInstallStep choose between uninstalling, building, loading the tarball and
 * ending. Both ways into the loop leave a status popup up, which Installed closes on success.
 */
#include "linux_install/driver/dkms_module.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/linex/shell_quote.h"
#include "linux_install/driver/dkms_build.h"
#include "linux_install/driver/dkms_install_step.h"
#include "linux_install/driver/install_status.h"
#include "linux_install/driver/kernel_build_checks.h"
#include "linux_install/driver/kernel_module_messages.h"
#include "linux_install/driver/launch_pipe.h"
#include "linux_install/driver/old_module.h"
#include "linux_install/driver/services/distro_config.h"
#include "linux_install/driver/shell_command.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/installer_log.h"

namespace {

constexpr int kPopupColumns = 50;
constexpr int kInstallingRows = 3;
constexpr int kCheckingRows = 7;
constexpr uint32_t kContinueLabel = 231;
constexpr uint32_t kSkipLabel = 270;

constexpr char kInstallingText[] = "Please wait while installing kernel module...";

// dkms and the tools it runs live in the system directories.
void ExtendPath() {
    // The new directories go behind the existing ones, so "/opt/bin" becomes
    // "/opt/bin:/sbin:/usr/sbin" and earlier entries still win.
    const char* path = getenv("PATH");
    const std::string extended =
        path != nullptr ? std::string(path) + ":/sbin:/usr/sbin" : "/sbin:/usr/sbin:/bin:/usr/bin";
    setenv("PATH", extended.c_str(), 1);
}

// "-m <name> -v <version>" of the dkms commands.
std::string ModuleArguments(const char* name, const char* version) {
    return "-m " + LinuxEx::ShellQuoteIfNeeded(name) + " -v " +
           LinuxEx::ShellQuoteIfNeeded(version);
}

// Whether the dkms tree holds a module built for the running kernel (after loading the
// tarball when the tree lacks the module); then the installation's status popup is up.
bool FindPrebuiltModule(const char* name, const char* version) {
    const std::string release = GetKernelRelease();
    // False from this function does not end the installation: BuildModuleWithDkms then checks the
    // build tools instead.
    if (release.empty()) return false;
    const std::string tree = DkmsTreeDirectory(name, version);
    // The tarball is loaded here only when the module's directory is missing; a directory that
    // merely lacks this kernel is searched as it is.
    if (access(tree.c_str(), F_OK) != 0 && !LoadDkmsTarball(name, version)) {
        InstallerLog::Warning("Cannot load tarball %s, %s, %s", release.c_str(), name, version);
        return false;
    }
    std::vector<std::string> entries;
    if (!ReadDkmsTree(name, version, entries)) return false;
    bool found = false;
    for (size_t i = 0; !found && i < entries.size(); ++i) {
        // The whole name must match: "5.10.0-8" does not stand for "5.10.0-8-amd64". The search
        // stops at the match, so later entries are not logged.
        found = entries[i] == release;
        InstallerLog::Info(found ? "Binary blkshot for %s is here" : "Skip binary blkshot for %s",
                           entries[i].c_str());
    }
    if (!found) return false;
    ShowStatusMessage(kPopupColumns, kInstallingRows, nullptr, "%s", kInstallingText);
    InstallerLog::Info("Precompiled %s for %s is found, trying to skip build", name, version);
    return true;
}

// gcc, make and perl; then the installation's status popup is up. False after showing the
// first problem.
bool CheckBuildTools() {
    ShowStatusMessage(kPopupColumns, kCheckingRows, nullptr, "%s",
                      "Please wait while checking whether GCC is installed...");
    std::string problem = CheckGccBuild();
    CloseStatusMessage();
    for (const char* tool : {"make", "perl"}) {
        // Once a problem is known the remaining tools are not checked, so a gcc problem is shown
        // even if make is missing too.
        if (problem.empty()) problem = CheckRequiredPackage(tool);
    }
    if (!problem.empty()) {
        InstallerLog::Error("%s", problem.c_str());
        ShowErrorBox("%s", problem.c_str());
        return false;
    }
    ShowStatusMessage(kPopupColumns, kInstallingRows, nullptr, "%s", kInstallingText);
    return true;
}

// True to build; false to skip. Unattended it takes the default: skip only where automatic
// builds are known not to work.
bool AskToBuild() {
    const bool manual = DistroFlags(LV_MANUAL);
    const char* text =
        manual ? "Automatic building of the Veltran BlkShot module on the system seems to be "
                 "impossible. You may try to do it anyway if you have the custom kernel."
               : "Backup Agent cannot find the precompiled BlkShot module for running the kernel. "
                 "It is recommended to compile it now.\n";
    // AskUser returns true for its second button, "Skip", hence the negation. Unattended it
    // returns `manual`: a host with LV_MANUAL yields false here (skip), and one without it yields
    // true (build).
    return !AskUser(ConsoleMessage(TextUiLabel::kMessage), text,
                    "You may choose \"Skip\" and compile the BlkShot module later. See "
                    "'HOWTO.INSTALL' for compile instructions.",
                    nullptr, ConsoleMessage(kContinueLabel), ConsoleMessage(kSkipLabel), manual);
}

bool Fail(const char* text) {
    InstallerLog::Error("%s", text);
    ShowErrorBox("%s", text);
    return false;
}

bool Installed() {
    // The bit is added with OR, so bits that other steps have set in the status word stay.
    InstallStatus |= InstallStatusBit::kSnapshotModuleBuilt;
    if (DistroFlags(LV_BROKEN_AUTOINSTALL)) {
        InstallerLog::Info("Disabling dkms_autoinstall");
        RunShellCommand("/sbin/chkconfig dkms_autoinstaller off >/dev/null 2>&1");
    }
    CloseStatusMessage();
    return true;
}

// Runs a dkms command and logs its output.
bool RunDkms(const std::string& command, std::string& output, int& exit_code) {
    if (!ReadPipeCommand(command, output, exit_code)) return false;
    InstallerLog::Info("%s", output.c_str());
    return true;
}

// "dkms install" until the module is installed or cannot be.
bool InstallLoop(const char* name, const char* version) {
    // These flags bound the loop: the uninstall, the build question and the tarball load can each
    // happen once, and every other step returns. So "dkms install" runs at most four times, once
    // at first and once after each of the three.
    bool uninstalled_once = false;
    bool tarball_reloaded = false;
    bool asked = false;
    for (;;) {
        UnloadOldModules();
        std::string options;
        if (!BuildDkmsOptions(options)) return false;
        std::string output;
        int exit_code = 0;
        if (!RunDkms("/usr/sbin/dkms install " + ModuleArguments(name, version) + " " + options +
                         " 2>&1",
                     output, exit_code))
            return false;
        switch (DecideDkmsInstallStep(output, exit_code, uninstalled_once, tarball_reloaded)) {
            case DkmsInstallStep::kUninstallAndRetry:
                // The result is not tested, because the next install decides. With the flag set, a
                // repeated "already installed" text is passed over and the later checks, such as
                // exit code 0, apply.
                RunDkms("/usr/sbin/dkms uninstall " + ModuleArguments(name, version) + " 2>&1",
                        output, exit_code);
                uninstalled_once = true;
                break;
            case DkmsInstallStep::kBuild:
                // A second request to build means that neither the build nor the retry after
                // "Skip" gave dkms a module, so the loop gives up instead of asking again.
                if (asked) return Fail(ConsoleMessage(KernelModuleMessage::kInstallationFailed));
                asked = true;
                // Skipping tries the install once more: dkms may have the module by now.
                if (AskToBuild() && !RunDkmsBuild(name, version)) return false;
                break;
            case DkmsInstallStep::kSuccess:
                return Installed();
            case DkmsInstallStep::kReloadTarball:
                // A failed load needs no handling here: if the next install still reports missing
                // sources, the flag turns that into kFinalFailure.
                static_cast<void>(LoadDkmsTarball(name, version));
                tarball_reloaded = true;
                break;
            case DkmsInstallStep::kFinalFailure:
                return Fail(ConsoleMessage(KernelModuleMessage::kInstallationFailed));
            case DkmsInstallStep::kFailure:
                return Fail(
                    "Automatic installation of the kernel module has failed. Try to manually "
                    "install the module later.");
        }
    }
}

}  // namespace

std::string DkmsTreeDirectory(const char* name, const char* version) {
    return std::string("/var/lib/dkms/") + name + "/" + version + "/";
}

bool ReadDkmsTree(const char* name, const char* version, std::vector<std::string>& entries) {
    const std::string tree = DkmsTreeDirectory(name, version);
    DIR* directory = opendir(tree.c_str());
    if (directory == nullptr) {
        InstallerLog::Warning("Cannot open %s", tree.c_str());
        return false;
    }
    for (const dirent* entry; (entry = readdir(directory)) != nullptr;)
        entries.emplace_back(entry->d_name);
    closedir(directory);
    return true;
}

bool LoadDkmsTarball(const char* name, const char* version) {
    const std::string archive =
        std::string("/usr/lib/Veltran/kernel_modules/") + name + "-" + version + "-all.tar.gz";
    std::string output;
    int exit_code = 0;
    // The exit code is tested after RunDkms has filled it in; a command that ran but was refused
    // by dkms also counts as not loaded.
    return RunDkms("/usr/sbin/dkms ldtarball --force --archive " +
                       LinuxEx::ShellQuoteIfNeeded(archive) + " 2>&1",
                   output, exit_code) &&
           exit_code == 0;
}

bool BuildModuleWithDkms(const char* name, const char* version) {
    ExtendPath();
    // This exit sets the same status bit as a real installation, although no dkms command has run.
    if (DistroFlags(LV_VIRTUOZZO) && !DistroFlags(LV_VIRTUOZZO_LINUX)) {
        InstallStatus |= InstallStatusBit::kSnapshotModuleBuilt;
        return true;
    }
    // The order matters: the tools are checked only when no prebuilt module was found, so a host
    // without gcc can still install one.
    if (!FindPrebuiltModule(name, version) && !CheckBuildTools()) return false;
    return InstallLoop(name, version);
}
