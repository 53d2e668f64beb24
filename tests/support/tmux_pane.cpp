#include "tests/support/tmux_pane.h"

#include <sys/wait.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_support {

namespace {

constexpr char kSession[] = "pane";
constexpr long kPollNanoseconds = 10 * 1000 * 1000;

// The pane's first and only window, as a tmux target.
std::string Target() { return std::string(kSession) + ":0.0"; }

RunOptions TmuxOptions() {
    RunOptions options;
    options.search_path = true;
    // Another tmux around the test must not be taken for this one; UTF-8 cells stay UTF-8.
    options.unset_env = {"TMUX", "TMUX_PANE"};
    options.set_env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    return options;
}

void Pause() {
    const timespec pause{0, kPollNanoseconds};
    nanosleep(&pause, nullptr);
}

// Polls `done` until it holds or the time limit has passed.
template <typename Check>
bool PollUntil(int milliseconds, Check done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Pause();
    }
}

// The exit status of the ended, not yet collected process `pid` ("exit_code" of /proc/<pid>/stat,
// as waitpid reports it), as a shell shows it; false while it runs.
bool ZombieStatus(int pid, int& status) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t end = stat.rfind(") ");
    if (end == std::string::npos) return false;
    std::istringstream fields(stat.substr(end + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    // Fields from the third (the state) on; the exit status is the 52nd.
    constexpr size_t kExitCode = 52 - 3;
    if (values.size() <= kExitCode || values[0] != "Z") return false;
    const int code = std::stoi(values[kExitCode]);
    status = WIFSIGNALED(code) ? 128 + WTERMSIG(code) : WEXITSTATUS(code);
    return true;
}

}  // namespace

TmuxPane::TmuxPane(const std::vector<std::string>& command, int columns, int rows,
                   const std::map<std::string, std::string>& env)
    : socket_(dir_.Join("tmux.socket")) {
    // No status line: the pane has the whole terminal.
    const std::string config =
        dir_.WriteFile("tmux.conf", "set -g remain-on-exit on\nset -g status off\n");
    std::vector<std::string> args = {
        "-f",     config, "new-session",           "-d", "-s",
        kSession, "-x",   std::to_string(columns), "-y", std::to_string(rows)};
    for (const auto& [name, value] : env) {
        args.push_back("-e");
        args.push_back(name + "=" + value);
    }
    args.insert(args.end(), command.begin(), command.end());
    const RunResult result = Tmux(args);
    started_ = result.exit_code == 0;
    error_ = result.err;
    if (started_)
        pid_ = atoi(Tmux({"display-message", "-p", "-t", Target(), "#{pane_pid}"}).out.c_str());
}

TmuxPane::~TmuxPane() { Tmux({"kill-server"}); }

RunResult TmuxPane::Tmux(const std::vector<std::string>& args) const {
    std::vector<std::string> full = {"-S", socket_};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram("tmux", full, TmuxOptions());
}

std::string TmuxPane::Screen() const { return Tmux({"capture-pane", "-p", "-t", Target()}).out; }

bool TmuxPane::WaitForText(const std::string& text, int milliseconds) const {
    return PollUntil(milliseconds, [&] { return Screen().find(text) != std::string::npos; });
}

void TmuxPane::SendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> args = {"send-keys", "-t", Target()};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
}

int TmuxPane::WaitForExit(int milliseconds) const {
    int status = -1;
    PollUntil(milliseconds, [&] {
        // "dead:status:signal": the status or signal shows once tmux has collected the
        // program's end.
        const std::string state = Tmux({"display-message", "-p", "-t", Target(),
                                        "#{pane_dead}:#{pane_dead_status}:#{pane_dead_signal}"})
                                      .out;
        const size_t first = state.find(':');
        const size_t second = state.find(':', first + 1);
        if (state.compare(0, 2, "1:") != 0 || second == std::string::npos) return false;
        const std::string code = state.substr(first + 1, second - first - 1);
        const int signal = atoi(state.c_str() + second + 1);
        if (!code.empty() || signal != 0) {
            status = signal != 0 ? 128 + signal : atoi(code.c_str());
            return true;
        }
        // tmux does not always collect an ended program at once; the kernel keeps its status.
        return ZombieStatus(pid_, status);
    });
    return status;
}

}  // namespace test_support
