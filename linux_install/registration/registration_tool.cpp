/*
 * Builds the commands for the registration tool and the role script, and runs them. The Make
 * functions use CommandBuilder to grow the argument vector and its loggable form side by side, and
 * RunToolCommand executes the first while logging the second. RunRegistrationAttempts repeats such
 * a run with a progress display, and RunRegistration turns its final status into a log line and,
 * on failure, the helper's error box. Unregistering goes straight to RunToolCommand and is tried
 * once.
 */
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

// A tool command built word by word: the argument vector and its logged form together.
class CommandBuilder {
public:
    explicit CommandBuilder(const std::string& program)
        : argv_{program}, logged_(LinuxEx::ShellQuote(program)) {}

    // Words of the installer's own.
    CommandBuilder& Words(std::initializer_list<const char*> words) {
        for (const char* word : words) {
            argv_.emplace_back(word);
            // These words enter the log unquoted, so only fixed words without spaces or shell
            // characters belong here; anything from outside goes through Value.
            logged_ += std::string(" ") + word;
        }
        return *this;
    }
    // An outside value, logged quoted.
    CommandBuilder& Value(const std::string& value) {
        argv_.push_back(value);
        logged_ += " " + LinuxEx::ShellQuote(value);
        return *this;
    }
    // Arguments that carry a secret, logged together as `shown`.
    CommandBuilder& Secret(std::initializer_list<std::string> values, const std::string& shown) {
        // The child gets each value as an argument of its own, while the log gets the one
        // replacement text for all of them. The values must never be added to `logged_`.
        argv_.insert(argv_.end(), values);
        logged_ += " " + shown;
        return *this;
    }
    ToolCommand Build(bool drop_loader_vars) { return {argv_, logged_, drop_loader_vars}; }

private:
    std::vector<std::string> argv_;
    std::string logged_;
};

// Counts bytes, not characters: a two-byte UTF-8 letter yields two stars.
std::string Stars(const std::string& secret) { return std::string(secret.size(), '*'); }

}  // namespace

std::string RegistrationToolPath() {
    return GetBaseDirectory() + "/RegisterAgentTool/RegisterAgent";
}

ToolCommand MakeCredentialsRegisterCommand(const std::string& address, const std::string& login,
                                           const std::string& password) {
    // The password travels encoded, but its stars are counted from the plain password, so their
    // number does not match the length of the argument passed.
    return CommandBuilder(RegistrationToolPath())
        .Words({"-o", "register", "--raw", "-a"})
        .Value(address)
        .Words({"-s", "zvs", "-t", "cloud", "-u"})
        .Value(login)
        .Words({"-b", "-p"})
        .Secret({Base64EncodeString(password)}, Stars(password))
        .Build(true);
}

ToolCommand MakeTokenRegisterCommand(const std::string& address, const std::string& token) {
    return CommandBuilder(RegistrationToolPath())
        .Words({"-o", "register", "--raw", "-s", "zvs", "-t", "cloud", "-a"})
        .Value(address)
        .Words({"--token"})
        .Secret({token}, Stars(token))
        .Build(true);
}

ToolCommand MakeUnregisterCommand(const std::string& service) {
    return CommandBuilder(RegistrationToolPath())
        .Words({"-o", "unregister", "-s"})
        .Value(service)
        .Build(false);
}

ToolCommand MakeQdmRoleCommand(const std::string& address, const std::string& login,
                               const std::string& password) {
    // The shell is the program and the script its first argument. The log shows a fixed five stars
    // in place of both the "-base64" switch and the encoded password.
    return CommandBuilder(Registration::RoleShellPath())
        .Value(GetProductFamilyDirectory() + "/init_qdm.py")
        .Value(address)
        .Value(login)
        .Secret({"-base64", Base64EncodeString(password)}, "*****")
        .Build(false);
}

int32_t RunToolCommand(const ToolCommand& command, std::string& output) {
    InstallerLog::Info("Try to run command: %s", command.logged.c_str());
    const int32_t status =
        LinuxEx::RunProgramAndReadOutput(output, command.argv, command.drop_loader_vars);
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
            // Dividing by 15 rather than 16 makes the bar run from 0 on the first attempt to 100
            // on the last; the eighth (attempt 7) shows 700 / 15 = 46. kAttempts must therefore
            // stay above 1.
            SetProgressWindowPercent(window, attempt * 100 / (kAttempts - 1));
        } else {
            printf(".");
            // The dots have no line feed, so without the flush they could sit in the buffer of
            // stdout while the tool runs.
            fflush(stdout);
        }
        status = RunToolCommand(command, output);
        if (status == 0) break;
        // The pause follows the last failure too, so sixteen failures spend 160 seconds waiting,
        // on top of the tool's own run time.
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
    // The progress window has been destroyed by now, so the error box does not compete with it for
    // the screen.
    helper.ShowRegistrationError(address, status, output);
    return false;
}

bool UnregisterAgent(const std::string& service) {
    std::string output;
    return RunToolCommand(MakeUnregisterCommand(service), output) == 0;
}
