#include "linux_install/driver/dkms_build.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "core/linex/create_process.h"
#include "core/linex/shell_quote.h"
#include "linux_install/driver/build_progress.h"
#include "linux_install/driver/dkms_build_detail.h"
#include "linux_install/driver/kernel_build_checks.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

namespace {

constexpr int kOutputWaitMs = 1000;
constexpr size_t kReadSize = 1024;

uint64_t (*g_clock_for_testing)() = nullptr;

uint64_t NowMs() {
    if (g_clock_for_testing != nullptr) return g_clock_for_testing();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

bool BuildFailed(const char* name, const char* version) {
    const std::string text =
        std::string(
            "Backup Agent Setup has failed to build the kernel modules. See files "
            "'/var/log/morvalint-setup.log' and '/var/lib/dkms/") +
        name + "/" + version + "/build/make.log' for error messages.";
    InstallerLog::Error("%s", text.c_str());
    ShowErrorBox("%s", text.c_str());
    return false;
}

// Reads once from the build's output into `output` and the log. False at the end of the
// output (or when it cannot be read any more).
bool ReadOutput(int fd, std::string& output) {
    char piece[kReadSize];
    const ssize_t length = read(fd, piece, sizeof piece);
    if (length < 0) return errno == EINTR || errno == EAGAIN;
    if (length == 0) return false;
    InstallerLog::WriteRaw(InstallerLog::kInfo, piece, static_cast<size_t>(length));
    output.append(piece, static_cast<size_t>(length));
    return true;
}

pid_t WaitBlocking(pid_t pid, int& status) {
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited;
}

// Follows the build until it ends, moving the window by the estimate. True when the build
// ended (its wait status in `status`); false when it could not be waited for.
bool FollowBuild(pid_t pid, int fd, ProgressWindow* window, std::string& output, int& status) {
    BuildProgress progress;
    const uint64_t start = NowMs();
    for (bool open = true;;) {
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited != 0) return waited == pid;
        // Once the build has closed its output nothing more moves the window: it is about to
        // end.
        if (!open) return WaitBlocking(pid, status) == pid;
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, kOutputWaitMs) > 0) open = ReadOutput(fd, output);
        SetProgressWindowPercent(window, progress.Update(output, NowMs() - start));
    }
}

// Logs what the pipe still holds once the build has ended; what the build left running may
// keep writing, so this does not wait.
void LogRest(int fd) {
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) return;
    char piece[kReadSize];
    ssize_t length;
    while ((length = read(fd, piece, sizeof piece)) > 0)
        InstallerLog::WriteRaw(InstallerLog::kInfo, piece, static_cast<size_t>(length));
}

}  // namespace

namespace Driver::detail {

void SetBuildClockForTesting(uint64_t (*now_ms)()) { g_clock_for_testing = now_ms; }

}  // namespace Driver::detail

bool RunDkmsBuild(const char* name, const char* version) {
    std::string options;
    if (!BuildDkmsOptions(options)) return BuildFailed(name, version);
    const std::string command = "/usr/sbin/dkms build -m " + LinuxEx::ShellQuoteIfNeeded(name) +
                                " -v " + LinuxEx::ShellQuoteIfNeeded(version) + " " + options;
    NoteCommand(command);
    // dkms's standard output and error both go into the pipe, and dkms replaces the shell, so
    // that a signal that ends it is seen here.
    int fd = 1;
    const int pid =
        LinuxEx::StartProcess(("exec " + command + " 2>&1").c_str(), false, nullptr, &fd, nullptr);
    if (pid < 0) {
        const std::string text = std::string("can't create pipes: ") + strerror(errno);
        InstallerLog::Error("%s", text.c_str());
        ShowErrorBox("%s", text.c_str());
        return BuildFailed(name, version);
    }
    ProgressWindow* window =
        CreateProgressWindow("Compiling Kernel Module",
                             "Building the BlkShot kernel module. This may take several minutes.");
    std::string output;
    int status = 0;
    const bool ended = FollowBuild(pid, fd, window, output, status);
    LogRest(fd);
    close(fd);
    DestroyProgressWindow(window);

    if (ended && WIFSIGNALED(status))
        InstallerLog::Warning("received signal %i.", WTERMSIG(status));
    if (!ended || !WIFEXITED(status)) return BuildFailed(name, version);
    InstallerLog::Warning("exited with status %i.", WEXITSTATUS(status));
    if (WEXITSTATUS(status) != 0) return BuildFailed(name, version);
    return true;
}
