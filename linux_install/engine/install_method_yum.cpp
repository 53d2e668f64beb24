/*
 * Installs packages by name through yum and asks rpm whether a name is already present. An install
 * passes through a refusal of unusable names, a presence check and a length-limited command line
 * before yum is started. Failures leave as YumError, or as ExitError when the answer after a
 * failed run is to exit.
 */
#include "core/linex/shell_quote.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/yum_command.h"

namespace {

constexpr const char* kSource = "linux_install/engine/install_method_yum";
constexpr size_t kMaxCommand = 4351;

class InstallMethodYUM : public InstallMethod {
public:
    // During construction the virtual call resolves to this class's own Init, not to one of a
    // further derived class.
    InstallMethodYUM() { Init(); }

    void Install(Package& package, rpmProgress* progress, const bool*) override {
        if (package.IsLocalRpm())
            ThrowInternalError(kSource, __LINE__,
                               "Trying to install rpm package by YUM install method");
        const char* path = package.GetFilePath();
        // For a package that is not a local rpm, the file path serves as the name given to yum;
        // null becomes empty text.
        const std::string name = path != nullptr ? path : "";
        if (IsRefusedYumName(name)) {
            YumError error;
            error.Format(
                "Cannot install package %s using YUM: a name that begins with \"-\" or ends in "
                "\".rpm\" is not read as a package name.",
                name.c_str());
            throw error;
        }
        if (IsInstalled(name)) {
            InstallerLog::Warning(
                "InstallMethodYUM: installation of already installed package %s was requested, "
                "skipping.",
                name.c_str());
            return;
        }
        std::string command;
        if (!FormatCommand(command, kMaxCommand, "yum -y install %s",
                           LinuxEx::ShellQuote(name).c_str())) {
            YumError error;
            error.Format("The yum command line to install a package is longer than %zu characters.",
                         kMaxCommand);
            throw error;
        }
        if (RunYumCommand(command, progress) == 0) return;
        // Asked only after yum returned nonzero: yes ends in ExitError with code 1, no in a
        // YumError that names the package.
        if (AskExitAfterYumFailure()) throw ExitError(1);
        YumError error;
        error.Format("Failed to install package %s using YUM", name.c_str());
        throw error;
    }

    void Remove(Package&) override {}

    bool IsInstalled(const std::string& name) override {
        // A refused name counts as absent without starting rpm.
        return !IsRefusedYumName(name) &&
               SystemSucceeds("rpm -q -- " + LinuxEx::ShellQuote(name) + " >/dev/null 2>&1");
    }

protected:
    void Init() override {}
};

}  // namespace

std::unique_ptr<InstallMethod> CreateInstallMethodYUM() {
    return std::make_unique<InstallMethodYUM>();
}
