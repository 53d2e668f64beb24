/*
 * Runs a yum command as a child process and follows its output line by line. RunYumCommand
 * advances the progress with each line, remembers the last mirror address through RememberMirror,
 * and on a mirror failure asks whether to stop. It reads to the end of the output even after a
 * kill, and only then collects the exit status. The two remaining functions ask about going on
 * after a failure and filter package names.
 */
#include "linux_install/engine/yum_command.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/common/messages.h"
#include "core/linex/create_process.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

namespace {

constexpr uint32_t kMessageTitle = 2943;
constexpr uint32_t kMirrorFailed = 4460;
constexpr uint32_t kMirrorDetail = 4456;
constexpr uint32_t kContinueButton = 231;
constexpr uint32_t kSkipButton = 270;
constexpr uint32_t kYumFailed = 4459;
constexpr uint32_t kYumFailedDetail = 4457;
constexpr uint32_t kExitButton = 244;

constexpr uint64_t kProgressTotal = 100000;

const char* Console(uint32_t message) { return ConvertMessage(Common::GetMessageText(message), 0); }

// True when yum is to be stopped; the console never waits for another mirror.
bool AskStopAfterMirrorFailure(const std::string& mirror) {
    if (!TextUiActive) return true;
    char text[4096];
    snprintf(text, sizeof text, Console(kMirrorFailed), mirror.c_str());
    return AskUser(Console(kMessageTitle), text, Console(kMirrorDetail), nullptr,
                   Console(kContinueButton), Console(kSkipButton), true);
}

// The host of an address in the line: the text between "://" and the next "/".
void RememberMirror(const char* line, std::string& mirror) {
    const char* scheme = strstr(line, "://");
    if (scheme == nullptr || scheme[3] == '\0') return;
    const char* host = scheme + 3;
    const char* slash = strchr(host, '/');
    if (slash != nullptr) mirror.assign(host, slash);
}

}  // namespace

int RunYumCommand(const std::string& command_line, rpmProgress* progress) {
    InstallerLog::Info("Running '%s':", command_line.c_str());
    // exec makes the process started here yum itself, so that stopping it stops only this one.
    const std::string shell_line = "exec " + command_line + " 2>&1";
    NoteCommand(shell_line);
    const char* const environment[] = {"LANG=C", nullptr};
    // Goes in as the descriptor to capture and comes back as the one to read yum's output from.
    int output = STDOUT_FILENO;
    const int pid = LinuxEx::StartProcess(shell_line.c_str(), true, nullptr, &output, environment);
    if (pid < 0) {
        InstallerLog::Error("Error running %s", command_line.c_str());
        return 1;
    }
    // Keeps the reading end out of other programs started meanwhile.
    fcntl(output, F_SETFD, FD_CLOEXEC);
    FILE* stream = fdopen(output, "r");
    if (stream == nullptr) {
        InstallerLog::Error("Error reading output from YUM");
        // Closed before the wait: with nobody reading, yum could block on a full pipe and the wait
        // would never end.
        close(output);
        LinuxEx::WaitProcessIfStarted(pid);
        return 1;
    }
    uint64_t counter = 1;
    bool cancelled = false;
    bool reading = true;
    char line[4096];
    // Each mirror failure leaves the inner loop and starts another round with an empty mirror
    // name; the outer loop ends when a round reaches the end of the output.
    while (reading) {
        std::string mirror;
        reading = false;
        while (fgets(line, sizeof line, stream) != nullptr) {
            // Steps are 2500 up to 50000, then a twentieth of what remains: from 1, twenty lines
            // lead to 50001, and the next adds 2499. Integer division stops the growth at 99981,
            // so the total is never reached here, and starting at 1 avoids dividing by zero.
            counter += kProgressTotal / counter > 1 ? 2500 : (kProgressTotal - counter) / 20;
            if (progress != nullptr) progress->SetPercent(counter, kProgressTotal);
            if (strstr(line, "Trying other mirror") != nullptr) {
                // Once cancelled, further mirror lines in the remaining output bring neither a
                // question nor a second kill.
                if (!cancelled && AskStopAfterMirrorFailure(mirror)) {
                    InstallerLog::Info("YUM transaction cancelled by user, killing.");
                    kill(pid, SIGKILL);
                    cancelled = true;
                }
                reading = true;
                break;
            }
            RememberMirror(line, mirror);
        }
    }
    fclose(stream);
    // The output has ended, so yum is ending too: wait for it rather than poll.
    const int status = LinuxEx::WaitProcess(pid);
    if (cancelled) return 1;
    // A negative status is turned into 1, so a failure never looks like success or a negative
    // code.
    if (status != 0) return status > 0 ? status : 1;
    // The loop stops short of its total, so success has to fill the display.
    if (progress != nullptr) progress->SetPercent(100, 100);
    return 0;
}

bool AskExitAfterYumFailure() {
    // The answer is negated because AskUser returns false for the first button, here the exit one.
    return TextUiActive &&
           !AskUser(Console(kMessageTitle), Console(kYumFailed), Console(kYumFailedDetail), nullptr,
                    Console(kExitButton), Console(kSkipButton), false);
}

bool IsRefusedYumName(const std::string& name) {
    // The size test keeps the subtraction from wrapping. ".rpm" itself is refused; "rpm" and an
    // empty name are not.
    return (!name.empty() && name[0] == '-') ||
           (name.size() >= 4 && name.compare(name.size() - 4, 4, ".rpm") == 0);
}
