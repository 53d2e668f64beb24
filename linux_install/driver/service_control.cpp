/*
 * Stops and starts services by building shell commands for an init script or, failing that, for
 * systemctl, with the commands' output discarded. StartService goes through StartAndCheck, which
 * judges the service by its status command after a wait, not by the outcome of the start command.
 * Stopping and starting both look for the init script first, so a service that has both files is
 * controlled by its script alone.
 */
#include "linux_install/driver/service_control.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "core/common/messages.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/service_control_detail.h"
#include "linux_install/driver/shell_command.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_log.h"
#include "processor/format/message_format.h"

namespace {

constexpr uint32_t kMsgFailedToStartService = 2301;
constexpr unsigned kStartWaitSeconds = 2;

void (*start_wait_for_testing)(unsigned seconds) = nullptr;

std::string InitScriptPath(const char* name) { return std::string("/etc/init.d/") + name; }

std::string UnitFilePath(const char* name) {
    return std::string("/etc/systemd/system/") + name + ".service";
}

bool HasInitScript(const char* name) { return access(InitScriptPath(name).c_str(), X_OK) == 0; }

bool HasUnitFile(const char* name) { return access(UnitFilePath(name).c_str(), R_OK) == 0; }

void WaitAfterStart() {
    if (start_wait_for_testing != nullptr)
        start_wait_for_testing(kStartWaitSeconds);
    else
        sleep(kStartWaitSeconds);
}

// The argument is a wait status, not an exit code: exit 3 arrives as 0x300 and gives false, and so
// does death by a signal.
bool ExitedWithZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// Runs "<start> > /dev/null 2>&1", waits, then "<status> > /dev/null 2>&1".
bool StartAndCheck(const std::string& start, const std::string& status) {
    RunShellCommand((start + " > /dev/null 2>&1").c_str());
    WaitAfterStart();
    return ExitedWithZero(RunShellCommand((status + " > /dev/null 2>&1").c_str()));
}

}  // namespace

namespace Driver::detail {

void SetServiceStartWaitForTesting(void (*wait)(unsigned seconds)) {
    start_wait_for_testing = wait;
}

}  // namespace Driver::detail

// The name is decoded as UTF-8 for the formatter. The returned std::string copies the characters
// before the converted buffer, a temporary, is destroyed.
std::string FailedServiceText(const char* name) {
    const Processor::Variant argument =
        Processor::Variant::FromString(icu::UnicodeString::fromUTF8(name));
    Processor::String text;
    Processor::CreateMessageFormat()->Format(
        text, Processor::String(Common::GetMessageText(kMsgFailedToStartService)), &argument, 1);
    return ConvertToConsole(text).get();
}

// The variable set for an init script stays in the process environment after the call, with "1"
// replacing a value that was already there.
void StopService(const char* name) {
    if (HasInitScript(name)) {
        // The init scripts of systemd distributions then run themselves instead of handing the
        // command over to systemctl.
        setenv("SYSTEMCTL_SKIP_REDIRECT", "1", 1);
        RunShellCommand((InitScriptPath(name) + " stop > /dev/null 2>&1").c_str());
    } else if (HasUnitFile(name)) {
        RunShellCommand((std::string("systemctl stop ") + name + " > /dev/null 2>&1").c_str());
    }
}

bool StartService(const char* name) {
    if (Options::skipSvcStart) return true;
    // Stays true when neither file exists, so nothing is logged for a service that is not
    // installed.
    bool started = true;
    if (HasInitScript(name)) {
        const std::string script = InitScriptPath(name);
        started = StartAndCheck(script + " start", script + " status");
    } else if (HasUnitFile(name)) {
        started = StartAndCheck(std::string("systemctl start ") + name,
                                std::string("systemctl status ") + name);
    }
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    if (!started) InstallerLog::Error("%s", FailedServiceText(name).c_str());
    return started;
}
