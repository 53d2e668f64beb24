/*
 * Runs one shell command with the process's standard error pointed at a file and follows its
 * standard output for percent lines. ProgressReader waits on the pipe with poll, cuts what arrives
 * into lines and passes the numbers on to the progress display. The redirection must be in place
 * before popen, because the child inherits it, and is undone before the file is copied into the
 * log.
 */
#include "linux_install/engine/rpm_command.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/temp_file.h"

namespace {

// rpm's lines are read in pieces of at most this many characters.
constexpr size_t kMaxLine = 319;

// Without a progress display the output is still read, so that the command does not block on a
// full pipe, but its lines are ignored.
class ProgressReader {
public:
    explicit ProgressReader(rpmProgress* progress) : progress_(progress) {}

    // Reads from `fd` until its end, or until silence that nothing waits out. The descriptor
    // is read directly (no stdio buffer), so that a line already received is never held back
    // while the next wait for data runs.
    void Read(int fd, int silence_timeout_ms) {
        for (;;) {
            TakeLines();
            pollfd entry{fd, POLLIN, 0};
            const int ready = poll(&entry, 1, silence_timeout_ms);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                if (progress_ == nullptr || seen_complete_) return;
                continue;
            }
            char block[4096];
            const ssize_t count = ready > 0 ? read(fd, block, sizeof block) : -1;
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            pending_.append(block, static_cast<size_t>(count));
        }
        TakeLines();
        if (!pending_.empty()) Line(pending_);
    }

private:
    void TakeLines() {
        for (;;) {
            // A line end counts only within the first 319 characters. A line of 400 characters and
            // its line end thus becomes pieces of 319 and 82.
            const size_t end = pending_.find('\n');
            size_t length;
            if (end != std::string::npos && end < kMaxLine)
                length = end + 1;
            else if (pending_.size() >= kMaxLine)
                length = kMaxLine;
            else
                return;
            Line(pending_.substr(0, length));
            pending_.erase(0, length);
        }
    }

    void Line(const std::string& line) {
        int value = 0;
        // The format stands for two literal percent signs and a number; "%% 42.5" gives 42, since
        // %i stops at the point.
        if (progress_ == nullptr || sscanf(line.c_str(), "%%%% %i", &value) != 1) return;
        progress_->SetPercent(static_cast<uint64_t>(value), 100);
        if (value == 100) seen_complete_ = true;
    }

    rpmProgress* progress_;
    std::string pending_;
    bool seen_complete_ = false;
};

}  // namespace

int RunRpmCommand(FILE* output, const std::string& command_line, rpmProgress* progress) {
    // Anything stderr still buffers belongs to the old target and has to leave before the swap;
    // the second flush does the same for the file.
    fflush(stderr);
    const bool swapped = RedirectStderrToFile(STDERR_FILENO, fileno(output)) >= 0;
    InstallerLog::Info("Running '%s':", command_line.c_str());
    NoteCommand(command_line);
    int status = -1;
    FILE* pipe = popen(command_line.c_str(), "re");
    if (pipe == nullptr) {
        InstallerLog::Error("Cannot start '%s': %s", command_line.c_str(), strerror(errno));
    } else {
        ProgressReader(progress).Read(fileno(pipe), RpmMethodSettings().silence_timeout_ms);
        // pclose waits for the command to end, even when silence ended the reading early.
        const int wait_status = pclose(pipe);
        if (wait_status != -1 && WIFEXITED(wait_status)) status = WEXITSTATUS(wait_status);
    }
    fflush(stderr);
    if (swapped) RedirectStderrToFile(STDERR_FILENO, fileno(output));
    InstallerLog::AppendFile(status == 0 ? InstallerLog::kInfo : InstallerLog::kError, output);
    InstallerLog::Info("finished with exit code %d", status);
    return status;
}
