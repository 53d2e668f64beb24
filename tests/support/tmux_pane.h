// A program in a real terminal: a tmux server of the test's own (its socket in a private
// directory) with one pane of a given size that runs the program directly, without a shell.
// The test reads the screen, waits for a text with a time limit and presses keys; the object
// ends the server, and the program with it, when it goes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace test_support {

class TmuxPane {
public:
    // How long a wait lasts before it fails; what the tests wait for takes milliseconds.
    static constexpr int kWaitMilliseconds = 5000;

    // Starts `command` (the program and its arguments) at `columns` x `rows` with `env` set on
    // top of the test's environment. The pane stays after the program ends, so that its last
    // screen and exit status can be read.
    TmuxPane(const std::vector<std::string>& command, int columns, int rows,
             const std::map<std::string, std::string>& env = {});
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // False when tmux could not start the pane; error() then says why.
    bool started() const { return started_; }
    const std::string& error() const { return error_; }

    // The pane's visible lines, as tmux shows them (trailing blanks dropped).
    std::string Screen() const;
    // Waits until the screen shows `text`; false when it does not within the time limit.
    bool WaitForText(const std::string& text, int milliseconds = kWaitMilliseconds) const;
    // Presses keys: tmux key names ("Enter", "Tab", "Down", "Space", "x").
    void SendKeys(const std::vector<std::string>& keys) const;
    // Waits until the program has ended: its exit status (128 + the signal that ended it), or
    // -1 when it is still running after the time limit.
    int WaitForExit(int milliseconds = kWaitMilliseconds) const;

private:
    // Runs one tmux command against this pane's server.
    RunResult Tmux(const std::vector<std::string>& args) const;

    TempDir dir_;
    std::string socket_;
    bool started_ = false;
    int pid_ = 0;
    std::string error_;
};

}  // namespace test_support
