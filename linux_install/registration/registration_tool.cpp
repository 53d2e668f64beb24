#include "linux_install/registration/registration_tool.h"

#include <cstdio>

#include "core/common/messages.h"
#include "core/linex/create_process.h"
#include "core/linex/shell_quote.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/registration/base64_encode.h"
#include "linux_install/registration/register_helper.h"
#include "linux_install/registration/registration_seams.h"
#include "linux_install/registration/registration_texts.h"

namespace {

constexpr int kAttempts = 16;
constexpr uint32_t kPauseSeconds = 10;

constexpr uint32_t kMsgRegisteringTitle = 3660;
constexpr uint32_t kMsgRegisteringText = 3249;
constexpr uint32_t kMsgSuccess = 376;

std::string Quoted(const std::string& text) { return " " + LinuxEx::ShellQuote(text); }

std::string Masked(const std::string& secret) { return " " + std::string(secret.size(), '*'); }

}  // namespace

std::string RegistrationToolPath() {
    return GetBaseDirectory() + "/RegisterAgentTool/RegisterAgent";
}

ToolCommand MakeCredentialsRegisterCommand(const std::string& address, const std::string& login,
                                           const std::string& password) {
    const std::string head = LinuxEx::ShellQuote(RegistrationToolPath()) + " -o register --raw -a" +
                             Quoted(address) + " -s zvs -t cloud -u" + Quoted(login) + " -b -p";
    return {head + Quoted(Base64EncodeString(password)), head + Masked(password), true};
}

ToolCommand MakeTokenRegisterCommand(const std::string& address, const std::string& token) {
    const std::string head = LinuxEx::ShellQuote(RegistrationToolPath()) +
                             " -o register --raw -s zvs -t cloud -a" + Quoted(address) + " --token";
    return {head + Quoted(token), head + Masked(token), true};
}

ToolCommand MakeUnregisterCommand(const std::string& service) {
    const std::string line =
        LinuxEx::ShellQuote(RegistrationToolPath()) + " -o unregister -s" + Quoted(service);
    return {line, line, false};
}

ToolCommand MakeQdmRoleCommand(const std::string& address, const std::string& login,
                               const std::string& password) {
    const std::string head = LinuxEx::ShellQuote(Registration::RoleShellPath()) +
                             Quoted(GetProductFamilyDirectory() + "/init_qdm.py") +
                             Quoted(address) + Quoted(login);
    return {head + " -base64" + Quoted(Base64EncodeString(password)), head + " *****", false};
}

int32_t RunToolCommand(const ToolCommand& command, std::string& output) {
    InstallerLog::Info("Try to run command: %s", command.logged.c_str());
    const int32_t status =
        LinuxEx::RunProcessAndReadOutput(output, command.line.c_str(), command.drop_loader_vars);
    InstallerLog::Info("ret: %d\n Output %s\n", status, output.c_str());
    return status;
}

int32_t RunRegistrationAttempts(const ToolCommand& command, std::string& output) {
    ProgressWindow* window = nullptr;
    if (TextUiActive) {
        window = CreateProgressWindow(ConsoleMessage(kMsgRegisteringTitle),
                                      ConsoleMessage(kMsgRegisteringText));
    } else {
        printf("%s", ConsoleMessage(kMsgRegisteringTitle));
    }
    int32_t status = -1;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (TextUiActive) {
            SetProgressWindowPercent(window, attempt * 100 / (kAttempts - 1));
        } else {
            printf(".");
            fflush(stdout);
        }
        status = RunToolCommand(command, output);
        if (status == 0) break;
        Registration::SleepSeconds(kPauseSeconds);
    }
    DestroyProgressWindow(window);
    if (status == 0 && !TextUiActive) printf("%s\n", ConsoleMessage(kMsgSuccess));
    return status;
}

bool RunRegistration(RegisterHelper& helper, const ToolCommand& command, const std::string& address,
                     const char* success_line, const char* failure_line) {
    std::string output;
    const int32_t status = RunRegistrationAttempts(command, output);
    if (status == 0) {
        InstallerLog::Info("%s", success_line);
        return true;
    }
    InstallerLog::Error("%s", failure_line);
    helper.ShowRegistrationError(address, status, output);
    return false;
}

bool UnregisterAgent(const std::string& service) {
    std::string output;
    return RunToolCommand(MakeUnregisterCommand(service), output) == 0;
}
