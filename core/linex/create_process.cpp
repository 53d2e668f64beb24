#include "core/linex/create_process.h"

#include <alloca.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/common/safe_assert.h"
#include "core/linex/safe_close.h"

extern char** environ;

namespace LinuxEx {

namespace {

constexpr char kSourceFile[] = "core/linex/create_process";
constexpr bool kInput = false;
constexpr bool kOutput = true;
constexpr char kReportFileVariable[] = "VELTRAN_ERROR_REPORT_FILE";

enum ForkStatus { FORK_STATUS_BEFORE = 0, FORK_STATUS_PARENT = 1, FORK_STATUS_CHILD = 2 };

// The NAME of "NAME=VALUE" or of a bare "NAME".
size_t NameLength(const char* edit) { return std::strcspn(edit, "="); }

bool SameName(const char* a, const char* b) {
    const size_t length = NameLength(a);
    return length == NameLength(b) && std::memcmp(a, b, length) == 0;
}

void CloseIfOpen(int& fd) {
    if (fd != -1) close(fd);
    fd = -1;
}

}  // namespace

// One pipe between the parent and one descriptor of the child.
struct FdRedirection {
    int Fd;      // the descriptor's number in the child
    int* NewFd;  // the caller's variable, receives the parent's end
    bool Output;
    int Pipe[2] = {-1, -1};
    ForkStatus Status = FORK_STATUS_BEFORE;

    int& ChildEnd() { return Output ? Pipe[1] : Pipe[0]; }
    int& ParentEnd() { return Output ? Pipe[0] : Pipe[1]; }

    // Closes the ends that the current side does not use.
    void ClosePipeEnds() {
        switch (Status) {
            case FORK_STATUS_BEFORE:
                CloseIfOpen(Pipe[0]);
                CloseIfOpen(Pipe[1]);
                *NewFd = -1;
                break;
            case FORK_STATUS_PARENT:
                CloseIfOpen(ChildEnd());
                break;
            case FORK_STATUS_CHILD:
                CloseIfOpen(ParentEnd());
                break;
        }
    }
};

// The builder of one child; lives inside one StartProcess call.
class Process {
public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        for (auto& entry : redirections_) entry.second.ClosePipeEnds();
    }

    void SetCommandLine(const char* command_line) { command_line_ = command_line; }
    void SetArguments(const std::vector<std::string>& arguments) { arguments_ = arguments; }

    // At most one edit per NAME: a later edit of the same NAME takes the earlier one's place.
    void SetEnv(const char* edit) {
        for (auto& existing : env_) {
            if (SameName(existing.c_str(), edit)) {
                existing = edit;
                return;
            }
        }
        env_.emplace_back(edit);
    }

    void RedirectFd(int Fd, int* NewFd, bool Output) {
        if (!COMMON_SAFE_ASSERT(NewFd, kSourceFile, 290)) return;
        COMMON_SAFE_ASSERT(Fd >= 0, kSourceFile, 291);
        *NewFd = -1;
        redirections_.emplace(Fd, FdRedirection{Fd, NewFd, Output});
    }

    int Start();

private:
    std::vector<const char*> ChildEnvironment() const;
    [[noreturn]] void RunChild(const char* const* argv, const char* const* envp);
    void CloseAllPipes() {
        for (auto& entry : redirections_) entry.second.ClosePipeEnds();
    }

    std::string command_line_;
    std::vector<std::string> arguments_;  // the program's argument vector, run without a shell
    std::vector<std::string> env_;
    std::map<int, FdRedirection> redirections_;
    int pid_ = -1;
};

// The child's environment, built before the fork so that the child allocates nothing. An
// entry takes the last edit of its NAME (applied to every entry of that NAME, so duplicates
// cannot slip through); edits that matched nothing and set a value are appended in order.
std::vector<const char*> Process::ChildEnvironment() const {
    std::vector<const char*> edits;
    // Only this layer decides about the report file, and it never hands one to a child.
    for (const auto& edit : env_)
        if (!SameName(edit.c_str(), kReportFileVariable)) edits.push_back(edit.c_str());
    if (std::getenv(kReportFileVariable) != nullptr) edits.push_back(kReportFileVariable);

    std::vector<bool> used(edits.size(), false);
    std::vector<const char*> envp;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strchr(*entry, '=') == nullptr) continue;
        const char* decision = nullptr;
        for (size_t i = 0; i < edits.size(); ++i) {
            if (SameName(*entry, edits[i])) {
                used[i] = true;
                decision = edits[i];
            }
        }
        if (decision == nullptr) {
            envp.push_back(*entry);
        } else if (std::strchr(decision, '=') != nullptr) {
            envp.push_back(decision);
        }
    }
    for (size_t i = 0; i < edits.size(); ++i)
        if (!used[i] && std::strchr(edits[i], '=') != nullptr && edits[i][0] != '=')
            envp.push_back(edits[i]);
    envp.push_back(nullptr);
    return envp;
}

int Process::Start() {
    if (command_line_.empty() == arguments_.empty() ||
        (!arguments_.empty() && arguments_[0].empty())) {
        COMMON_SAFE_ASSERT(!"both cmdline and args is set or empty", kSourceFile, 380);
        return -1;
    }
    // The child must never have to load a library between fork and exec.
    EnsureCloseResolved();

    // Close-on-exec from birth: no child that another thread starts may inherit them.
    for (auto& entry : redirections_) {
        FdRedirection& r = entry.second;
        if (pipe2(r.Pipe, O_CLOEXEC) != 0) {
            r.Pipe[0] = r.Pipe[1] = -1;
            CloseAllPipes();
            return -1;
        }
        *r.NewFd = r.ParentEnd();
    }

    const std::vector<const char*> envp = ChildEnvironment();
    std::vector<const char*> argv;
    if (arguments_.empty()) {
        argv = {"/bin/bash", "-c", command_line_.c_str()};
    } else {
        for (const std::string& argument : arguments_) argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        CloseAllPipes();
        return -1;
    }
    if (pid == 0) {
        for (auto& entry : redirections_) entry.second.Status = FORK_STATUS_CHILD;
        RunChild(argv.data(), envp.data());
    }
    pid_ = pid;
    for (auto& entry : redirections_) {
        entry.second.Status = FORK_STATUS_PARENT;
        entry.second.ClosePipeEnds();
    }
    return pid_;
}

// Between fork and exec: no lock, no allocation; every failure ends the child with 127.
void Process::RunChild(const char* const* argv, const char* const* envp) {
    const size_t keep_max = redirections_.size();
    int* keep = static_cast<int*>(alloca(sizeof(int) * (keep_max + 1)));
    size_t keep_count = 0;
    for (auto& entry : redirections_) {
        FdRedirection& r = entry.second;
        // An end that already has the target's number keeps it, without close-on-exec.
        const int moved = r.ChildEnd() == r.Fd ? fcntl(r.Fd, F_SETFD, 0) : dup2(r.ChildEnd(), r.Fd);
        if (moved < 0) _exit(127);
        keep[keep_count++] = r.Fd;
    }
    const auto kept = [&](int fd) {
        return std::find(keep, keep + keep_count, fd) != keep + keep_count;
    };
    for (auto& entry : redirections_) {
        FdRedirection& r = entry.second;
        // A parent's end that shares its number with a target was replaced by dup2 already.
        if (kept(r.ParentEnd())) r.ParentEnd() = -1;
        r.ClosePipeEnds();
    }

    int null_fd = -1;
    for (int fd = 0; fd <= 2; ++fd) {
        if (redirections_.count(fd) != 0) continue;
        if (null_fd < 0 && (null_fd = open("/dev/null", O_RDWR)) < 0) _exit(127);
        if (dup2(null_fd, fd) < 0) _exit(127);
    }

    // The "/dev/null" descriptor itself goes with the rest: the program gets nothing else.
    CloseDescriptorsExcept(keep, keep_count);

    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_UNBLOCK, &all, nullptr);

    execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(envp));
    _exit(127);
}

namespace {

// The environment edits and the pipes of one start.
int StartPrepared(Process& process, bool drop_loader_vars, int* input, int* output,
                  const char* const* env) {
    if (drop_loader_vars) {
        process.SetEnv("LD_LIBRARY_PATH");
        process.SetEnv("LD_PRELOAD");
    }
    for (const char* const* edit = env; edit != nullptr && *edit != nullptr; ++edit)
        process.SetEnv(*edit);
    if (input != nullptr && output != nullptr && *input == *output) {
        COMMON_SAFE_ASSERT(!"fd of input and output should be different", kSourceFile, 520);
        return -1;
    }
    if (input != nullptr) process.RedirectFd(*input, input, kInput);
    if (output != nullptr) process.RedirectFd(*output, output, kOutput);
    return process.Start();
}

// Reads the child's standard output to its end, then waits for it.
int ReadOutputAndWait(int pid, int fd, std::string& output) {
    if (pid == -1) return -1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return WaitProcess(pid);
}

}  // namespace

int StartProcess(const char* command_line, bool drop_loader_vars, int* input, int* output,
                 const char* const* env) {
    Process process;
    process.SetCommandLine(command_line);
    return StartPrepared(process, drop_loader_vars, input, output, env);
}

int RunProcessAndWait(const char* command_line, bool drop_loader_vars, const char* const* env) {
    const int pid = StartProcess(command_line, drop_loader_vars, nullptr, nullptr, env);
    if (pid == -1) return -1;
    return WaitProcess(pid);
}

int RunProcessAndReadOutput(std::string& output, const char* command_line, bool drop_loader_vars,
                            const char* const* env) {
    output.clear();
    int fd = 1;
    const int pid = StartProcess(command_line, drop_loader_vars, nullptr, &fd, env);
    return ReadOutputAndWait(pid, fd, output);
}

int RunProgramAndReadOutput(std::string& output, const std::vector<std::string>& argv,
                            bool drop_loader_vars, const char* const* env) {
    output.clear();
    Process process;
    process.SetArguments(argv);
    int fd = 1;
    const int pid = StartPrepared(process, drop_loader_vars, nullptr, &fd, env);
    return ReadOutputAndWait(pid, fd, output);
}

int WaitProcess(int pid) {
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int WaitProcessIfStarted(int pid) { return pid == -1 ? -1 : WaitProcess(pid); }

}  // namespace LinuxEx
