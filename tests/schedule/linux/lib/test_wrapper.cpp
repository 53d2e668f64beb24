#include "tests/schedule/linux/lib/test_wrapper.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/support/fake_programs.h"
#include "tests/support/process_runner.h"

namespace scheduler_test {

namespace {

// Whether the process has ended; reaps it when it is a child of this one.
bool Gone(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid || ::kill(pid, 0) != 0;
}

}  // namespace

TestWrapper::TestWrapper(const SchedulerEnv& env)
    : dir_(env.temp().Join("wrapper")), path_(dir_ + "/schedwrapper") {
    EXPECT_EQ(::mkdir(dir_.c_str(), 0755), 0) << dir_;
    EXPECT_EQ(::symlink(test_support::HelperPath("schedwrapper_helper").c_str(), path_.c_str()), 0);
    const test_support::FakeProgramFolder bin(env.temp().Join("wrapper-bin"));
    const std::string crontab =
        bin.Add("crontab", "case \" $* \" in *\" -l \"*) exit 0 ;; esac; cat > /dev/null");
    std::ofstream(dir_ + "/schedwrapper.conf")
        << "data-root " << env.DataRoot() << "\nregistry " << env.temp().Join("etc-Veltran")
        << "\ncrontab " << crontab << "\n";
    SchedulerDetail::SetWrapperPathForTesting(path_);
    SchedulerDetail::SetCrontabProgramForTesting(crontab);
    // The wrappers run in the background, on their own once the shell that started them has
    // ended; as their new parent this process can reap them (nothing else here would).
    EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

TestWrapper::~TestWrapper() {
    // Wrappers that still run would write into a folder that is about to go.
    for (const Run& run : Runs()) {
        if (!run.ended) ::kill(run.pid, SIGKILL);
        int status = 0;
        ::waitpid(run.pid, &status, 0);
    }
    SchedulerDetail::SetWrapperPathForTesting("");
    SchedulerDetail::SetCrontabProgramForTesting("");
}

std::vector<TestWrapper::Run> TestWrapper::Runs() const {
    std::vector<Run> runs;
    std::ifstream in(dir_ + "/schedwrapper.runs");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        pid_t pid = 0;
        uint32_t answer = 0;
        fields >> kind >> pid >> answer;
        if (kind == "start") runs.push_back({pid, false, 0});
        for (Run& run : runs)
            if (kind == "end" && run.pid == pid) run = {pid, true, answer};
    }
    return runs;
}

bool TestWrapper::AwaitEnded(size_t count, int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const std::vector<Run> runs = Runs();
        bool ended = runs.size() >= count;
        for (const Run& run : runs) ended = ended && (run.ended || Gone(run.pid));
        if (ended) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<uint32_t> TestWrapper::Sleeps() const {
    std::vector<uint32_t> sleeps;
    std::ifstream in(dir_ + "/schedwrapper.sleeps");
    for (uint32_t seconds; in >> seconds;) sleeps.push_back(seconds);
    return sleeps;
}

}  // namespace scheduler_test
