// Processes that scheduler tests fork to play the other side of a lock, a pipe or a signal: a
// body that runs in a child until it returns (its answer is the exit status), and a one-way
// gate for telling a process to go on.
#pragma once

#include <sys/types.h>

#include <functional>

namespace scheduler_test {

class ForkedProcess {
public:
    // Starts `body` in a forked child, which ends with _exit(body()).
    explicit ForkedProcess(const std::function<int()>& body);
    // Kills a child that is still running, and reaps it.
    ~ForkedProcess();
    ForkedProcess(const ForkedProcess&) = delete;
    ForkedProcess& operator=(const ForkedProcess&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status, or 128 + the signal that ended the child.
    int Wait();
    // Whether the child has not ended yet (reaps it when it has).
    bool Running();
    void Kill(int signal);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// A pipe that one process opens and another waits on; made before the fork.
class Gate {
public:
    Gate();
    ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void Open();
    // True once the gate is open, false after `timeout_ms` without it.
    bool Await(int timeout_ms = 10000);

private:
    int fds_[2] = {-1, -1};
};

// In a forked child: takes on an unprivileged user and group id (root only); false on failure.
bool BecomeUser(uid_t uid);

// The process id of a child that has ended and been reaped: no process has it, for now.
pid_t EndedProcessId();

// Whether `done` holds within 30 seconds (looked at every 10 ms): for what another process does.
// The bound is long for a loaded machine under a sanitizer; a passing wait ends at once.
bool AwaitThat(const std::function<bool()>& done);

}  // namespace scheduler_test
