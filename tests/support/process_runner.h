// Runs a program in a child process with a controlled environment and captures its output.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace test_support {

struct RunOptions {
    // Variables set for the child (on top of the test's own environment).
    std::map<std::string, std::string> set_env;
    // Variables removed from the child's environment.
    std::vector<std::string> unset_env;
    // When true the child starts with an empty environment (then set_env).
    bool clear_env = false;
    std::string working_dir;
    std::string stdin_text;
    // When set, the child's standard output goes to this file (created or truncated), as a
    // shell's redirection would put it, and RunResult::out stays empty.
    std::string stdout_path;
    // argv[0] as the child sees it; empty means the path that is executed.
    std::string argv0;
    // Search PATH of the child's environment for a program name without '/'.
    bool search_path = false;
    // Runs in the child once its standard streams are wired and before working_dir is entered
    // (for example to enter a private mount namespace); a non-zero answer ends the child with
    // that exit status.
    std::function<int()> before_start;
};

struct RunResult {
    int exit_code = -1;  // -1 when the child died by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = RunOptions());

// Runs `body` in a forked child, wired as RunProgram wires a program (stdin_text, stdout_path,
// working_dir and before_start apply; the environment, argv0 and search_path do not); its
// answer is the child's exit status. The child ends with _exit: no destructors or exit handlers
// of the test process run in it.
RunResult RunInChild(const std::function<int()>& body, const RunOptions& options = RunOptions());

// The path of a helper program built from tests/**/<name>.cpp.
std::string HelperPath(const std::string& name);

}  // namespace test_support
