/*
 * Builds shell command lines for the link tool and runs them in two ways. Storing and showing the
 * address wait for the tool and log its exit code and output; opening the browser starts it and
 * returns at once.
 */
#include "linux_install/driver/web_console_link.h"

#include "core/linex/create_process.h"
#include "linux_install/driver/feature_predicates.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/driver/web_console_link_detail.h"
#include "linux_install/engine/environment.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

namespace {

// Runs the command with its standard output captured and logs both; the exit code.
int RunTool(const std::string& command, std::string& output) {
    NoteCommand(command);
    const int result = LinuxEx::RunProcessAndReadOutput(output, command.c_str());
    InstallerLog::Info("Cmd: %s\n Result: %d\n Output: %s\n", command.c_str(), result,
                       output.c_str());
    return result;
}

}  // namespace

namespace Driver::detail {

std::string ResolveWebConsoleLinkOfEdition(bool stores_address, uint32_t port) {
    const std::string tool = GetWebConsoleLinkToolPath();
    std::string output;
    // Storing comes before showing, so that the address read back below is that of the new port. A
    // failed store is logged but does not end the function; the result then rests on "show_url"
    // alone.
    if (port != 0 && stores_address) {
        const std::string address = "http://127.0.0.1:" + std::to_string(port);
        RunTool(tool + " save_url \"" + address + "\" 2>/dev/null", output);
    }
    if (RunTool(tool + " show_url 2>/dev/null", output) != 0) return std::string();
    return output;
}

}  // namespace Driver::detail

std::string GetWebConsoleLinkToolPath() {
    return GetProductFamilyDirectory() + "/ZVSWebConsoleLink";
}

std::string ResolveWebConsoleLink(const Installer& installer, uint32_t port) {
    return Driver::detail::ResolveWebConsoleLinkOfEdition(
        HasWebConsoleLink(installer.GetTransaction()), port);
}

void OpenWebConsoleLink() {
    const uid_t uid = GetSudoUid();
    // sudo takes a numeric user id after "#", which needs the quotes because the shell would
    // otherwise start a comment there. Uid 1000 gives "sudo -u '#1000' '<tool>'"; 0 means no user
    // behind sudo, and the tool runs as the current user.
    std::string command =
        uid != 0 ? "sudo -u '#" + std::to_string(uid) + "' '" + GetWebConsoleLinkToolPath() + "'"
                 : GetWebConsoleLinkToolPath();
    command += " >/dev/null 2>&1";
    NoteCommand(command);
    LinuxEx::StartProcess(command.c_str(), false, nullptr, nullptr, nullptr);
}
