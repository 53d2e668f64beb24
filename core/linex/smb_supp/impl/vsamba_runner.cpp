/*
 * Starts the helper as a child process, feeds its standard output to a callback and collects its
 * exit status. RunVsamba forks and, given a callback, drains the pipe before it returns the
 * process id; that id must then go to WaitVsamba, or the ended child stays a zombie. Reading
 * before waiting matters: a helper blocked on a full pipe would never exit. The chosen helper path
 * is shared by the whole process through atomics.
 */
#include "core/linex/smb_supp/impl/vsamba_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/common/messages.h"
#include "core/linex/safe_close.h"
#include "core/linex/smb_supp/impl/smb_browser_detail.h"

extern char** environ;

namespace {

constexpr uint32_t kHelperPathMessage = 2731;

// Built before main: the catalog is constant data.
const char* const g_builtin_paths[] = {"/bin/vsamba",
                                       Common::GetNarrowMessageText(kHelperPathMessage), nullptr};
std::atomic<const char* const*> g_paths{g_builtin_paths};
// Null means that no path has been chosen yet; RunVsamba then searches.
std::atomic<const char*> g_found{nullptr};

// In the child: `fd` becomes `target` (0 to 2) without close-on-exec. Sources were moved above
// 2 first, so none is overwritten before it is used.
void MoveTo(int fd, int target) {
    if (dup2(fd, target) < 0) _exit(127);
}

[[noreturn]] void RunChild(const char* const* argv, char** envp, int output) {
    // The signal mask and an ignored SIGPIPE both survive execve, so what is set here is what the
    // helper starts with.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) _exit(127);
    const int high_null = fcntl(null_fd, F_DUPFD_CLOEXEC, 3);
    // Without a callback there is no pipe and `output` is -1, so standard output goes to
    // "/dev/null" too.
    const int high_output = fcntl(output < 0 ? null_fd : output, F_DUPFD_CLOEXEC, 3);
    if (high_null < 0 || high_output < 0) _exit(127);
    MoveTo(high_null, 0);
    MoveTo(high_output, 1);
    MoveTo(high_null, 2);
    LinuxEx::CloseDescriptorsExcept(nullptr, 0);
    execve(argv[0], const_cast<char* const*>(argv), envp ? envp : environ);
    // _exit skips the exit handlers and stdio buffers that fork copied from the parent.
    _exit(127);
}

}  // namespace

void LinuxEx::detail::SetHelperPathsForTesting(const char* const* paths) {
    g_paths.store(paths ? paths : g_builtin_paths);
    g_found.store(nullptr);
}

const char* const* LinuxEx::detail::GetHelperPathTable() { return g_builtin_paths; }

const char* FindVsambaBinary() {
    const char* const* paths = g_paths.load();
    // With no executable candidate the first path is still returned; execve then fails and the
    // child exits with 127.
    const char* found = paths[0];
    for (const char* const* path = paths; *path != nullptr; ++path) {
        if (access(*path, X_OK) == 0) {
            found = *path;
            break;
        }
    }
    g_found.store(found);
    return found;
}

int RunVsamba(const char** argv, VsambaLineCallback callback, void* context, char** envp) {
    const char* path = g_found.load();
    argv[0] = path ? path : FindVsambaBinary();
    int pipe_fds[2] = {-1, -1};
    if (callback != nullptr && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    // The child must never have to load a library between fork and exec.
    LinuxEx::EnsureCloseResolved();
    const pid_t pid = fork();
    if (pid == 0) RunChild(argv, envp, pipe_fds[1]);
    // The parent must drop its own write end, or the read loop would never see the end of the
    // pipe.
    if (pipe_fds[1] != -1) close(pipe_fds[1]);
    if (pid < 0) {
        if (pipe_fds[0] != -1) close(pipe_fds[0]);
        return -1;
    }
    if (callback != nullptr) ReadVsambaOutputLines(pipe_fds[0], callback, context);
    return pid;
}

int WaitVsamba(int pid) {
    if (pid == -1) return -1;
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) == -1 && errno == EINTR) {
    }
    // A status is passed on only for a normal exit; WEXITSTATUS has no meaning for a child that a
    // signal ended.
    if (waited != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void ReadVsambaOutputLines(int fd, VsambaLineCallback callback, void* context) {
    std::string line;
    bool dropping = false;  // inside a line that grew too long
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // One read may hold several lines or a part of one: "ab\ncd" followed by "e\n" delivers
        // "ab" and "cde". Text after the last newline is not delivered.
        for (const char* at = buffer; at < buffer + got;) {
            const char* end = static_cast<const char*>(memchr(at, '\n', buffer + got - at));
            const char* piece_end = end ? end : buffer + got;
            if (!dropping) {
                line.append(at, piece_end);
                // Checked after every piece, so `line` never holds more than the limit plus one
                // buffer. Exactly 65536 bytes still pass; one more drops the line up to its
                // newline.
                if (line.size() > kMaxVsambaLine) {
                    dropping = true;
                    line.clear();
                }
            }
            if (end == nullptr) break;
            if (!dropping) callback(line, context);
            line.clear();
            dropping = false;
            at = end + 1;
        }
    }
    close(fd);
}

int RunVsambaAndWait(const std::vector<std::string>& command, VsambaLineCallback callback,
                     void* context) {
    // The pointers refer to the strings of `command`, which outlive the call; the null first slot
    // is filled by RunVsamba.
    std::vector<const char*> argv = {nullptr};
    for (const std::string& word : command) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    return WaitVsamba(RunVsamba(argv.data(), callback, context, nullptr));
}
