/*
 * Takes an uninstall from its questions to the final clean-up. RunUninstall settles the partition
 * and the purge choice first, and then, under one status popup, checks dependencies, unregisters,
 * stops services and executes the transaction. The transaction's package list decides which of
 * these steps apply. Leftover directories come last, since they may go only when no product
 * remains. Options::purge carries the choice from the dialog to the list of prefixes, so the
 * dialog has to run before that list is completed.
 */
#include "linux_install/driver/uninstall_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/common/resource/string_resource.h"
#include "core/linex/shell_quote.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/newt_functions.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/service_control.h"
#include "linux_install/driver/services/product_dirs.h"
#include "linux_install/driver/shell_command.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/registration/registration_tool.h"
#include "schedule/linux/lib/cron_file.h"

namespace {

constexpr uint32_t kMsgHarbrixDetected = 4260;
constexpr uint32_t kMsgUninstallTitle = 4267;
constexpr uint32_t kMsgHarbrixDeleted = 4379;
constexpr uint32_t kMsgHarbrixNotDeleted = 4382;
constexpr uint32_t kMsgConfirmUninstall = 4266;
constexpr uint32_t kMsgPurgeChoice = 1347;
constexpr uint32_t kMsgNext = 252;
constexpr uint32_t kMsgCancel = 229;
constexpr uint32_t kMsgOk = 256;
constexpr uint32_t kMsgUninstalling = 4371;
constexpr uint32_t kMsgRemoved = 4264;

constexpr char kCommandTool[] = "/usr/sbin/morvalintcmd";

bool HasHarbrixPartition() {
    if (access(kCommandTool, X_OK) != 0) return false;
    const std::unique_ptr<FILE, int (*)(FILE*)> list(
        popen("/usr/sbin/morvalintcmd --list 2>/dev/null", "re"), pclose);
    if (!list) return false;
    char line[1024];
    bool found = false;
    // Reads on to the end after a match, so that the tool is not cut off by a pipe closed early.
    while (fgets(line, sizeof line, list.get()) != nullptr)
        found = found || strstr(line, "Veltran Harbrix") != nullptr;
    return found;
}

// Unattended the partition is deleted without a question.
void OfferHarbrixDeletion() {
    if (!HasHarbrixPartition()) return;
    // The 0 puts the focus on "Do not delete", so a hasty Enter keeps the partition.
    if (!AskWithScrollableText(ConsoleMessage(kMsgUninstallTitle),
                               ConsoleMessage(kMsgHarbrixDetected), 0, true))
        return;
    // The exit status only selects the message; a failed deletion does not stop the uninstall.
    const int status = RunShellCommand("/usr/sbin/morvalintcmd --qsz_delete > /dev/null 2>&1");
    ShowMessageBox(ConsoleMessage(status == 0 ? kMsgHarbrixDeleted : kMsgHarbrixNotDeleted),
                   ConsoleMessage(kMsgOk));
}

// The wizard's confirmation, whose checkbox decides --purge.
void ConfirmUninstall() {
    newtComponent checkbox = nullptr;
    // Three quarters of the screen: 80 columns give 60, 120 give 90. The multiplication has to
    // come first, since 60 / 80 alone is 0 in integers.
    newtGrid row = CreateCheckboxRow(ConsoleMessage(kMsgPurgeChoice), GetScreenColumns() * 60 / 80,
                                     Options::purge != 0, &checkbox);
    // Made here and not by the dialog, so that the checkbox still exists when the dialog has
    // returned.
    newtComponent form = newtForm(nullptr, nullptr, 0);
    const bool cancelled = RunDialogWithSubgrid(
        ConsoleMessage(kMsgUninstallTitle), ConsoleMessage(kMsgConfirmUninstall), nullptr, row,
        ConsoleMessage(kMsgNext), ConsoleMessage(kMsgCancel), false, nullptr, form);
    // Has to be read before the form is destroyed, because its components go with it. The answer
    // replaces a --purge given on the command line, in either direction.
    Options::purge = newtCheckboxGetValue(checkbox) == '*' ? 1 : 0;
    newtFormDestroy(form);
    if (cancelled) throw ExitError(0);
}

bool Holds(const InstallTransaction& transaction, const char* package) {
    return transaction.GetPackages().Find(std::string(package)) != nullptr;
}

// Stops the services of the packages being removed; true when "veltran_rsm" was among them.
bool StopProductServices(const InstallTransaction& transaction) {
    const bool storage = Holds(transaction, "StorageServer");
    const bool agent = Holds(transaction, "KeepwellAgent");
    // Both packages use this service, so either one stops it. The result tells RunUninstall to
    // start it again after the removal.
    if (storage || agent) StopService("veltran_rsm");
    if (storage) StopService("veltran_storageserver");
    if (Holds(transaction, "VeltranCentralizedManagementServer")) {
        for (const char* service : {"veltran_web_service", "veltran_qms", "veltran_zmqgw",
                                    "veltran_monitoring_service", "veltran_qsm"})
            StopService(service);
    }
    if (agent) StopService("veltran_zvs");
    if (Holds(transaction, "VeltranAgentLinux")) StopService("veltran_agent");
    return storage || agent;
}

// With the last product of the maker go the scheduler's section of root's crontab and the
// maker's directories.
void RemoveMakerTraces(const std::vector<std::string>& prefixes) {
    std::vector<std::string> installed;
    FindInstalledUninstallDir(installed);
    // One product still installed is enough to keep the crontab section and the shared
    // directories.
    if (!installed.empty()) return;
    static_cast<void>(RemoveSchedulerCrontabSection("root"));
    const char16_t* brand_name = Common::FindStringResource("brand_name");
    const std::string brand = brand_name != nullptr ? Common::MakeUtf8String(brand_name) : "";
    // Without this return an empty brand would leave the bare prefix, and the command would be "rm
    // -rf /usr/lib/".
    if (brand.empty()) return;
    for (const std::string& prefix : prefixes) {
        const std::string command = "rm -rf " + LinuxEx::ShellQuoteIfNeeded(prefix + brand);
        RunShellCommand(command.c_str());
    }
}

}  // namespace

void RunUninstall(Installer& installer) {
    const char* home = getenv("HOME");
    // The brand is appended as it is, so each prefix must end where the name begins: "/usr/lib/"
    // names a directory below it, and "/." a hidden one in the home directory.
    std::vector<std::string> prefixes = {std::string(home != nullptr ? home : "") + "/.",
                                         "/usr/lib/", "/var/lib/", "/var/log/", "/var/run/"};
    OfferHarbrixDeletion();
    if (TextUiActive) ConfirmUninstall();
    if (Options::purge) {
        InstallerLog::Info("Purge mode selected, configuration files will be erased");
        prefixes.push_back("/etc/");
    }
    ShowStatusMessage(50, 7, nullptr, "%s", ConsoleMessage(kMsgUninstalling));

    InstallTransaction& transaction = installer.GetTransaction();
    // Stands before the scripts, the unregistering and the stopping of services, so that an
    // exception here leaves the product running as it was.
    transaction.CheckDependencies();
    const bool agent = Holds(transaction, "KeepwellAgent");
    const std::string mount_script = GetProductFamilyDir() + "/post_mount.py";
    if (agent && access(mount_script.c_str(), X_OK) == 0) {
        const std::string command =
            LinuxEx::ShellQuoteIfNeeded(mount_script) + " --purge > /dev/null 2>&1";
        RunShellCommand(command.c_str());
    }
    // The result is dropped on purpose: a failed unregistering does not hold up the removal. It
    // comes before StopProductServices, while the services have not yet been stopped by this run.
    if (agent) static_cast<void>(UnregisterAgent("zvs"));
    if (Holds(transaction, "StorageServer")) static_cast<void>(UnregisterAgent("qsn"));
    const bool restart_rsm = StopProductServices(transaction);
    if (Options::qdm && agent) {
        const std::string role_file = GetQdmRoleFilePath();
        if (!role_file.empty() && access(role_file.c_str(), R_OK) == 0) unlink(role_file.c_str());
    }
    installer.ExecuteTransaction();
    CloseStatusMessage();

    RemoveMakerTraces(prefixes);
    // Only a service that this run set out to stop is started, and a failed start does not fail
    // the uninstall.
    if (restart_rsm) static_cast<void>(StartService("veltran_rsm"));
    ShowMessageBox(ConsoleMessage(kMsgRemoved), ConsoleMessage(kMsgOk));
}
