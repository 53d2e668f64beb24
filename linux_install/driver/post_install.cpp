/*
 * Finishes an installation once the packages are in place and records in InstallStatus which parts
 * worked. RunPostInstallSteps takes the steps in a fixed order: the kernel module, saved settings
 * and upgrade tools come before the services are started, and registration follows them. Steps
 * report through SetStatusBit or the log instead of returning a result, so a later step runs even
 * when an earlier one failed.
 */
#include "linux_install/driver/post_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/linex/create_process.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/zvs/zvs_helpers/http_proxy_settings.h"
#include "linux_install/driver/feature_predicates.h"
#include "linux_install/driver/firewall.h"
#include "linux_install/driver/install_status.h"
#include "linux_install/driver/kernel_module.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/service_control.h"
#include "linux_install/driver/services/distro_config.h"
#include "linux_install/driver/services/product_dirs.h"
#include "linux_install/driver/shell_command.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/upgrade_tool.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/system_paths.h"
#include "linux_install/registration/register_helper.h"

namespace {

constexpr uint32_t kMsgModuleNotLoaded = 2303;
constexpr uint32_t kMsgStartingServices = 4172;
constexpr char kOtherAgentConfig[] = "/usr/sbin/r1soft/conf/agent_config";

// Writes the bit both ways, so a failure also clears a value that was set before.
void SetStatusBit(uint32_t bit, bool done) {
    if (done)
        InstallStatus |= bit;
    else
        InstallStatus &= ~bit;
}

void InstallSnapshotModule(const InstallTransaction& transaction) {
    Package* package = transaction.FindSnapshotModulePackage();
    // Without a module package in the transaction the module's status bits stay untouched.
    if (package == nullptr) return;
    // The built bit is cleared before the attempt, so an earlier value cannot pass for a build
    // made now.
    SetStatusBit(InstallStatusBit::kSnapshotModuleBuilt, false);
    const std::string name = Common::MakeUtf8String(ToUtf16(package->GetName()).c_str());
    const std::string version = Common::MakeUtf8String(ToUtf16(package->GetVersion()).c_str());
    // Only the package "blkshot26_modules" selects "blkshot26"; any other name falls back to
    // "blkshot".
    const char* label = name == "blkshot26_modules" ? "blkshot26" : "blkshot";
    if (!InstallKernelModule(label, version.c_str())) {
        SetStatusBit(InstallStatusBit::kSnapshotModuleLoaded, false);
        InstallerLog::Error("%s", ConsoleMessage(kMsgModuleNotLoaded));
    }
}

void SaveProxy() {
    const HttpProxySettings* proxy = GetProxyOptions();
    if (proxy == nullptr) {
        InstallerLog::Info("HTTP proxy configuration is not specified");
        return;
    }
    // The log gets one asterisk for each byte of the password instead of its text.
    InstallerLog::Info(
        "Saving HTTP proxy configuration: host=<%s> port=<%u> login=<%s> password=<%s>",
        proxy->host.c_str(), static_cast<unsigned>(proxy->port), proxy->login.c_str(),
        std::string(proxy->password.size(), '*').c_str());
    if (!SaveProxySettings(*proxy))
        InstallerLog::Warning("Failed to save HTTP proxy configuration");
}

void CreateQdmRoleFile() {
    const std::string path = GetQdmRoleFilePath();
    if (path.empty()) {
        InstallerLog::Warning("Can get qdm role file name.");
        return;
    }
    // A file that can already be read is left as it is.
    if (access(path.c_str(), R_OK) == 0) return;
    // Only the file's existence is set up here: nothing is written to it, and without O_TRUNC an
    // existing file keeps its content. Mode 0600 limits a new one to its owner.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        InstallerLog::Warning("Can not create %s.", path.c_str());
        return;
    }
    close(fd);
}

void CreateAgentGroup() {
    InstallerLog::Info("Creating veltran group ...");
    std::string output;
    // With -f, groupadd succeeds when the group already exists, so repeated installs pass. The
    // redirection puts its error text into `output` for the log.
    if (LinuxEx::RunProcessAndReadOutput(output, "groupadd -f veltran 2>&1", true) != 0)
        InstallerLog::Info("groupadd failed\n%s", output.c_str());
    else
        InstallerLog::Info("veltran group created OK.");
}

// Each step's outcome is in the log; the run goes on whatever it is.
void RunUpgradeSteps(const InstallTransaction& transaction) {
    if (WantsZvsUpgradeStep(transaction)) static_cast<void>(RunUpgradeTool("zvs"));
    if (WantsQmsUpgradeStep(transaction)) static_cast<void>(RunUpgradeTool("qms"));
    if (HasStorageServer(transaction)) static_cast<void>(RunUpgradeTool("qsn"));
    if (WantsQrsmUpgradeStep(transaction)) static_cast<void>(RunUpgradeTool("qrsm"));
}

void StartServices() {
    ShowStatusMessage(50, 5, nullptr, "%s", ConsoleMessage(kMsgStartingServices));
    SetStatusBit(InstallStatusBit::kRsmStarted, StartService("veltran_rsm"));
    SetStatusBit(InstallStatusBit::kZvsStarted, StartService("veltran_zvs"));
    // The agent's result is kept because the checks below depend on it as well as the status bit.
    const bool agent = StartService("veltran_agent");
    SetStatusBit(InstallStatusBit::kAgentStarted, agent);
    SetStatusBit(InstallStatusBit::kStorageServerStarted, StartService("veltran_storageserver"));
    // The firewall and the other agent matter only beside a running agent; otherwise both flags
    // keep their earlier values.
    if (agent) {
        firewallDetected = DetectFirewall();
        if (access(SystemPath(kOtherAgentConfig).c_str(), R_OK) == 0) {
            InstallerLog::Info("R1Soft agent detected.");
            r1softDetected = true;
        }
    }
    // This takes down the message shown at the top, so a new early return in between would have to
    // close it too.
    CloseStatusMessage();
}

void Register(RegisterHelper* helper) {
    InstallerLog::Info("zvs registration");
    // A run that has nothing to register sets the bit as well, so the bit means "no registration
    // failure" and does not prove that a registration took place.
    if (Options::skipSvcStart || helper == nullptr) {
        SetStatusBit(InstallStatusBit::kRegistered, true);
    } else {
        SetStatusBit(InstallStatusBit::kRegistered, helper->Register());
    }
    // The qdm role is set up after the registration call, whatever that returned, and its own
    // result does not reach InstallStatus.
    if (!Options::skipSvcStart && helper != nullptr && Options::qdm)
        static_cast<void>(helper->InitQdmRole());
}

}  // namespace

void RunPostInstallSteps(Installer& installer, RegisterHelper* helper) {
    const InstallTransaction& transaction = installer.GetTransaction();
    // On the distributions flagged for it, the dkms autoinstaller is switched off before the
    // module is installed.
    if (DistroFlags(LV_BROKEN_AUTOINSTALL))
        RunShellCommand("/sbin/chkconfig dkms_autoinstaller off >/dev/null 2>&1");
    InstallSnapshotModule(transaction);
    SaveProxy();
    if (Options::qdm) CreateQdmRoleFile();
    CreateAgentGroup();
    RunUpgradeSteps(transaction);
    StartServices();
    Register(helper);
    // The predicate reports the unsupported case, so it is negated to set the bit when
    // virtualization is supported.
    SetStatusBit(InstallStatusBit::kVirtualizationSupported,
                 !IsVirtualizationServerUnsupported(transaction));
}
