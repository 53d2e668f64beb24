/*
 * Builds and runs the shell commands that read and replace a user's crontab. ReadCrontab collects
 * the output of the read command; when that fails, HasNoCrontab runs the program again for its
 * error text, so that a missing crontab counts as an empty one. WriteCrontab feeds the new text to
 * a child's standard input. The commands take their program from CrontabProgram, which a test can
 * redirect, and are shown to ObserveSchedulerCommand before they run.
 */
#include "schedule/linux/lib/crontab_program.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <utility>

#include "core/common/error.h"
#include "core/linex/create_process.h"
#include "core/linex/popen.h"
#include "enterprise/common/child_process/process_creator.h"
#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/scheduler_command.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_interface.h"
#include "schedule/linux/lib/scheduler_results.h"

namespace {

constexpr char kDefaultCrontab[] = "/usr/bin/crontab";

// The string is built at the first call, so it is usable even during static initialisation. Empty
// means the default path.
std::string& Program() {
    static std::string program;
    return program;
}

std::string CrontabProgram() { return Program().empty() ? kDefaultCrontab : Program(); }

// "-u <user>" for root, who names the crontab's owner.
std::string UserOption(const std::string& user) { return isRoot() ? "-u " + user : ""; }

// Whether a second `crontab -l`, whose standard error is read, says the user has no crontab: a
// line "no crontab for <user>" of exactly this user (not one whose name merely begins alike).
bool HasNoCrontab(const std::string& user) {
    const std::string option = UserOption(user);
    // The shell applies redirections from left to right: standard error first joins the output
    // that is read here, and only then is standard output dropped. The other order would drop
    // both.
    const std::string command =
        CrontabProgram() + " -l" + (option.empty() ? "" : " " + option) + " 2>&1 > /dev/null";
    ObserveSchedulerCommand(command);
    std::string error;
    LinuxEx::RunProcessAndReadOutput(error, command.c_str(), true);
    const std::string message = "no crontab for " + user;
    for (size_t at = 0; at < error.size();) {
        // For a last line without a newline find answers npos, which min cuts to the end of the
        // text. The whole line is compared: for user "al" the line "no crontab for alan" has 19
        // characters against 17 and does not match.
        const size_t end = std::min(error.find('\n', at), error.size());
        if (error.compare(at, end - at, message) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

namespace SchedulerDetail {

void SetCrontabProgramForTesting(const std::string& path) { Program() = path; }

}  // namespace SchedulerDetail

bool IsPlainUserName(const std::string& user) {
    if (user.empty() || user[0] == '-') return false;
    for (size_t i = 0; i < user.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(user[i]);
        // What isalnum accepts depends on the locale, so bytes from 0x80 up are ruled out first.
        const bool plain = (c < 0x80 && std::isalnum(c)) || c == '.' || c == '_' || c == '-';
        // "$" passes only as the last character after at least one other: "pc$" is plain, "$" and
        // "a$b" are not.
        if (!plain && !(c == '$' && i + 1 == user.size() && i > 0)) return false;
    }
    return true;
}

// The name goes into the shell line unquoted, so it must have passed IsPlainUserName before.
std::string CrontabReadCommand(const std::string& user) {
    return CrontabProgram() + " -l " + UserOption(user) + " 2> /dev/null";
}

std::string CrontabWriteCommand(const std::string& user) {
    const std::string option = UserOption(user);
    return CrontabProgram() + " - " + (option.empty() ? "" : " " + option) + " 2> /dev/null";
}

uint32_t ReadCrontab(const std::string& user, std::string& text, std::string& command) {
    command = CrontabReadCommand(user);
    ObserveSchedulerCommand(command);
    FILE* stream = LinuxEx::POpen(command);
    if (stream == nullptr) return kSchedulerNotFound;
    std::string output;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
        output.append(buffer, got);
    const int status = LinuxEx::PClose(stream);
    if (status == 0) {
        // The caller's text changes only on the two paths that answer kSchedulerOk; after a
        // failure it still holds what it held.
        text = std::move(output);
        return kSchedulerOk;
    }
    if (HasNoCrontab(user)) {
        text.clear();
        return kSchedulerOk;
    }
    return kSchedulerCommandFailed;
}

uint32_t WriteCrontab(const std::string& user, const std::string& text, std::string& command) {
    command = CrontabWriteCommand(user);
    ObserveSchedulerCommand(command);
    ChildProcess::LaunchParameters launch;
    launch.command_line = Common::U16StringFromUtf8(command.c_str());
    launch.run_through_shell = true;
    launch.standard_input.mode = ChildProcess::StdHandle::Pipe;
    launch.standard_output.mode = ChildProcess::StdHandle::Null;
    launch.standard_error.mode = ChildProcess::StdHandle::Null;
    std::shared_ptr<ChildProcess::Control> child;
    try {
        child = ChildProcess::CreateProcess(launch);
    } catch (const Common::Error&) {
        return kSchedulerNotFound;
    }
    bool complete = true;
    // The stream lives only within this if, so it is gone before Wait is called. Were it still
    // open then, a crontab reading to the end of its input and this process would wait for each
    // other.
    if (std::unique_ptr<o_file> input = child->GetInput()) {
        for (size_t done = 0; done < text.size() && complete;) {
            uint64_t written = 0;
            input->Write(text.data() + done, text.size() - done, written);
            // A write may take only part of the text: after 10 of 25 bytes the next one starts at
            // byte 10. A write of 0 bytes ends the loop as a failure, since it would otherwise
            // repeat forever.
            complete = !input->error.Failed() && written > 0;
            done += written;
        }
    }
    // Wait comes first in the condition, so the child is waited for even when the text was not
    // fully written.
    return child->Wait() == 0 && complete ? kSchedulerOk : kSchedulerCommandFailed;
}
