/*
 * Works out which packages the module build needs, keeps those that are not installed and puts
 * them into one yum transaction. The name of the kernel's development package is derived from the
 * running release and from the rpm package that owns its module tree. The text UI asks before
 * installing; without it the installation goes ahead and reports on the console. A yum failure
 * ends here and the caller is not told of it.
 */
#include "linux_install/engine/build_prerequisites.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/linex/popen.h"
#include "core/linex/shell_quote.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/install_phase.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "linux_install/engine/package_yum.h"
#include "linux_install/engine/system_paths.h"

namespace {

constexpr uint32_t kMessageTitle = 2943;
constexpr uint32_t kPackagesMissing = 3785;
constexpr uint32_t kInstallQuestion = 2605;
constexpr uint32_t kContinueButton = 231;
constexpr uint32_t kSkipButton = 270;
constexpr uint32_t kTryingYum = 4458;
constexpr uint32_t kYumFailed = 4459;

// Kernels from 4.15.0 on link the module against libelf.
constexpr int32_t kLastKernelWithoutLibelf = 0x40EFF;

// The owner of the running kernel's module tree, or empty when rpm cannot tell.
std::string ModuleTreeOwner(const std::string& release) {
    const std::string tree = SystemPath("/lib/modules/" + release + "/kernel");
    struct stat status;
    // A release without a module tree has no owner to ask for, so rpm is not started.
    if (stat(tree.c_str(), &status) != 0) return "";
    const std::string command =
        "rpm -q --qf %{NAME} -f  -- " + LinuxEx::ShellQuote(tree) + "  2>/dev/null";
    NoteCommand(command);
    FILE* output = LinuxEx::POpen(command);
    if (output == nullptr) return "";
    char line[1024] = "";
    const bool read = fgets(line, sizeof line, output) != nullptr;
    // One line that is all of the output: several owners or a cut name do not count, and
    // neither does what rpm prints when it fails ("file ... is not owned by any package").
    const bool whole = read && fgetc(output) == EOF;
    // The close stands first in the condition so that the stream is closed on every path, even
    // when the line is unusable.
    if (LinuxEx::PClose(output) != 0 || !whole) return "";
    std::string owner = line;
    if (!owner.empty() && owner.back() == '\n') owner.pop_back();
    return owner;
}

std::string KernelDevelopmentPackage() {
    const std::string release = GetKernelRelease();
    if (release.empty()) return "kernel-devel";
    // "kernel-core" is the exception to the naming rule, as its headers come in "kernel-devel".
    // For release "5.4.1", the owner "kernel-lt" gives "kernel-lt-devel-5.4.1", while
    // "kernel-core" or an unknown owner gives "kernel-devel-5.4.1".
    const std::string owner = ModuleTreeOwner(release);
    // The package that owns the module tree names the development package.
    if (!owner.empty() && owner != "kernel-core") return owner + "-devel-" + release;
    return "kernel-devel-" + release;
}

bool UserSkips() {
    // Nobody can be asked without the text UI, and that counts as consent to install.
    if (!TextUiActive) return false;
    return AskUser(ConsoleMessage(kMessageTitle), ConsoleMessage(kPackagesMissing),
                   ConsoleMessage(kInstallQuestion), nullptr, ConsoleMessage(kContinueButton),
                   ConsoleMessage(kSkipButton), false);
}

void ConsoleLine(uint32_t message) { fprintf(stderr, "%s\n", ConsoleMessage(message)); }

}  // namespace

std::vector<std::string> RequiredBuildPackages() {
    std::vector<std::string> names = {"gcc", "make", "perl", KernelDevelopmentPackage()};
    // The version code holds major, minor and patch in one byte each: 4.15.0 is 0x40F00, the first
    // value above the limit 0x40EFF.
    if (GetKernelVersionCode() > kLastKernelWithoutLibelf) names.push_back("elfutils-libelf-devel");
    return names;
}

void InstallPrerequisitesWithYum(rpmProgress* progress) {
    // Tested before anything else, so that a run without the check makes no package query at all.
    if (Options::skipPrereqCheck) return;
    std::shared_ptr<InstallMethod> method = CreateInstallMethodYUM();
    std::vector<std::unique_ptr<Package>> missing;
    for (const std::string& name : RequiredBuildPackages())
        if (!method->IsInstalled(name)) missing.push_back(CreatePackageYUM(name, kYumSpecName));
    // The question is reached only when something is missing, so a complete machine shows no
    // dialog.
    if (missing.empty() || UserSkips()) return;

    // Declared after the list of missing packages and therefore destroyed before it, so the
    // packages outlive the transaction they were added to.
    InstallTransaction transaction(std::make_shared<PackageManager>(), method, false);
    for (const auto& package : missing) transaction.AddPackage(*package);
    transaction.SetProgress(progress);
    if (!TextUiActive) {
        InstallerLog::Info("Trying to install the required packages by using YUM.");
        ConsoleLine(kTryingYum);
    }
    try {
        InstallTransactionContents(transaction);
    } catch (const YumError&) {
        // The failure is swallowed in both modes, but the warning and the console line appear only
        // without the text UI.
        if (!TextUiActive) {
            InstallerLog::Warning("Failed to install the required packages by using YUM.");
            ConsoleLine(kYumFailed);
        }
    }
}
