/*
 * Runs a program or a function in a forked child and collects its output and exit status.
 * RunProgram prepares the environment, arguments and candidate paths first, then hands Spawn a
 * callback that just tries execve; RunInChild hands it the caller's function directly. Spawn wires
 * the pipes, forks, moves data in one poll loop until the three pipe ends are closed, and reaps
 * the child after that.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "core/linex/safe_close.h"

extern char** environ;

namespace test_support {

namespace {

// The order decides conflicts: inherited variables first, then removals, then settings, so a name
// in both unset_env and set_env ends up set. The map leaves one entry for each name.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
    std::map<std::string, std::string> env;
    if (!options.clear_env) {
        for (char** e = environ; *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
        }
    }
    for (const auto& name : options.unset_env) env.erase(name);
    for (const auto& [name, value] : options.set_env) env[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : env) out.push_back(name + "=" + value);
    return out;
}

// O_CLOEXEC makes the original pipe ends vanish at execve, while the dup2 copies on 0, 1 and 2
// stay open. Without it an executed program would hold the write end of its own input and wait
// forever for its end.
void MakePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// Forks a child that runs `child_main` with its standard streams wired as `options` say, and
// collects its output and exit status.
RunResult Spawn(const RunOptions& options, const std::function<int()>& child_main) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    MakePipe(in_pipe);
    MakePipe(out_pipe);
    MakePipe(err_pipe);
    int out_file = -1;
    if (!options.stdout_path.empty()) {
        out_file =
            ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out_file < 0) throw std::runtime_error("cannot create " + options.stdout_path);
    }
    // A child of a threaded test must not load libc itself to close a descriptor.
    LinuxEx::EnsureCloseResolved();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_file >= 0 ? out_file : out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        if (options.before_start) {
            // _exit, here and below, keeps the child from flushing stdio buffers copied from the
            // test process or running its exit handlers.
            if (const int status = options.before_start(); status != 0) _exit(status);
        }
        // Reserved statuses tell failures apart: 126 for a working directory that cannot be
        // entered, 125 for an exception from child_main, 127 for a program that could not be
        // executed.
        if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
        // The child never returns into the test: an exception ends it too.
        try {
            _exit(child_main());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "uncaught exception in the child: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "uncaught exception in the child\n");
        }
        _exit(125);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (out_file >= 0) ::close(out_file);

    RunResult result;
    size_t written = 0;
    int in_fd = in_pipe[1];
    // With no input the write end closes at once, so the child reads an end of file instead of
    // waiting.
    if (options.stdin_text.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    struct sigaction ignore = {}, old = {};
    // A child may exit without reading its input; the write must then fail with EPIPE and not kill
    // the test process. This is set after the fork because an ignored signal would stay ignored in
    // the child, even across execve.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    // The outputs end when the last copy of their write ends closes, which is why the parent has
    // closed its own. A background process that inherited them keeps this loop waiting after the
    // child itself has exited.
    while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // The test is for any event, not just POLLIN: a closed pipe may report POLLHUP alone,
            // and the read that returns 0 is what retires it.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t w = ::write(in_fd, options.stdin_text.data() + written,
                                          options.stdin_text.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // A short write continues from `written` in a later round; a failed one gives up
                // the rest of the input, and the child's result still counts.
                if (w < 0 || written == options.stdin_text.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char buffer[65536];
            const ssize_t r = ::read(fds[i].fd, buffer, sizeof buffer);
            std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
            if (r > 0) {
                sink.append(buffer, static_cast<size_t>(r));
            } else {
                ::close(fds[i].fd);
                (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    sigaction(SIGPIPE, &old, nullptr);
    int status = 0;
    // Reaping waits until the pipes are drained, since a child blocked on a full pipe would not
    // exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

}  // namespace

// envp and argv point into env_strings and argv_strings, so these vectors must stay unchanged
// until Spawn returns.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    const std::vector<std::string> env_strings = ChildEnvironment(options);
    std::vector<char*> envp;
    for (const auto& s : env_strings) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings;
    argv_strings.push_back(options.argv0.empty() ? program : options.argv0);
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const auto& s : argv_strings) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);

    // Resolve the program in the child's PATH before forking: nothing allocates after fork.
    std::vector<std::string> candidates;
    if (options.search_path && program.find('/') == std::string::npos) {
        // Used when the child's environment has no PATH.
        std::string path_value = "/usr/bin:/bin";
        for (const auto& s : env_strings)
            if (s.rfind("PATH=", 0) == 0) path_value = s.substr(5);
        size_t at = 0;
        // The comparison includes the end so that a trailing empty entry counts: "/bin:" has size
        // 5, gives "/bin", then at 5 an empty piece, which stands for the current directory.
        while (at <= path_value.size()) {
            size_t colon = path_value.find(':', at);
            if (colon == std::string::npos) colon = path_value.size();
            std::string dir = path_value.substr(at, colon - at);
            candidates.push_back((dir.empty() ? "." : dir) + "/" + program);
            at = colon + 1;
        }
    } else {
        candidates.push_back(program);
    }
    return Spawn(options, [&] {
        // execve returns just on failure, so reaching the next candidate means the last one could
        // not be run. Relative candidates start from working_dir, which Spawn has entered by now.
        for (const auto& candidate : candidates)
            execve(candidate.c_str(), argv.data(), envp.data());
        return 127;
    });
}

// Text that `body` leaves in a buffered stdout is lost at _exit, so it must flush what the caller
// wants to see in RunResult::out.
RunResult RunInChild(const std::function<int()>& body, const RunOptions& options) {
    return Spawn(options, body);
}

std::string HelperPath(const std::string& name) {
    return std::string(VELTRAN_TEST_HELPER_DIR) + "/" + name;
}

}  // namespace test_support
