#include "tests/schedule/linux/lib/forked_process.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace scheduler_test {

ForkedProcess::ForkedProcess(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ == 0) ::_exit(body());
    EXPECT_GT(pid_, 0) << "fork";
}

ForkedProcess::~ForkedProcess() {
    if (pid_ > 0 && status_ < 0) {
        Kill(SIGKILL);
        Wait();
    }
}

int ForkedProcess::Wait() {
    if (status_ >= 0 || pid_ <= 0) return status_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

bool ForkedProcess::Running() {
    if (status_ >= 0 || pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

void ForkedProcess::Kill(int signal) {
    if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
}

Gate::Gate() { EXPECT_EQ(::pipe(fds_), 0); }

Gate::~Gate() {
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void Gate::Open() {
    const char byte = 1;
    EXPECT_EQ(::write(fds_[1], &byte, 1), 1);
}

bool Gate::Await(int timeout_ms) {
    pollfd entry{fds_[0], POLLIN, 0};
    if (::poll(&entry, 1, timeout_ms) != 1) return false;
    char byte = 0;
    return ::read(fds_[0], &byte, 1) == 1;
}

bool BecomeUser(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

pid_t EndedProcessId() {
    ForkedProcess child([] { return 0; });
    child.Wait();
    return child.pid();
}

bool AwaitThat(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace scheduler_test
