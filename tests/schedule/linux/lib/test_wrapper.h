// The scheduler's wrapper program for one test: schedwrapper_helper behind a link in the test's
// temporary folder, with the test's data folder and registry and a crontab stand-in that holds
// an empty crontab and takes every write (crontab edits are tested with the real crontab in a
// throw-away root). The wrapper path of this process points at it while the object lives.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/schedule/linux/lib/scheduler_env.h"

namespace scheduler_test {

class TestWrapper {
public:
    explicit TestWrapper(const SchedulerEnv& env);
    ~TestWrapper();
    TestWrapper(const TestWrapper&) = delete;
    TestWrapper& operator=(const TestWrapper&) = delete;

    const std::string& path() const { return path_; }

    struct Run {
        pid_t pid;
        bool ended;
        uint32_t answer;  // of the user object's ExecuteFromWrapper, once ended
    };
    // The wrapper processes started so far, in the order they started.
    std::vector<Run> Runs() const;
    // Waits until `count` runs have started and every started run has ended (or its process
    // has gone), 10 seconds at most: whether they have.
    bool AwaitEnded(size_t count, int timeout_ms = 10000) const;
    // The seconds of each wait of the wrappers, in order.
    std::vector<uint32_t> Sleeps() const;

private:
    std::string dir_;
    std::string path_;
};

}  // namespace scheduler_test
