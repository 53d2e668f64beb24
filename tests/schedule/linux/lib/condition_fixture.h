// The fixture of the run-condition tests: a user's tasks in a private data folder, the clock in
// the test's hands (each sleep of the scheduler moves it on by the seconds slept, without
// sleeping), and the local time of central Europe, so that local time and UTC differ; with the
// lock files of the mutexes and postponed runs, and a task lock that can be refused.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/ipc_names.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/task_value_file.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_fixtures.h"
#include "tests/schedule/linux/lib/task_objects.h"

namespace scheduler_test {

inline std::string MutexFile(int32_t number) {
    std::string path;
    GetMutexName(number, path);
    return path;
}

inline std::string PostponedRunFile(uint32_t product) {
    return SchedulerFixedDirPath(SchedulerDir::kPostponeRuns) + "/pending" +
           std::to_string(product);
}

// A task lock that writes down what is done with it, and can refuse to be taken again.
class RecordingLock : public flockhelper {
public:
    explicit RecordingLock(const std::string& path) : flockhelper(path) {}
    int LockExclusive(bool wait) override {
        calls.push_back("lock");
        if (refuse_again && calls.size() > 1) return EIO;
        return flockhelper::LockExclusive(wait);
    }
    void Unlock() override {
        calls.push_back("unlock");
        flockhelper::Unlock();
    }

    bool refuse_again = false;
    std::vector<std::string> calls;
};

class ConditionTest : public testing::Test {
private:
    // Declared first: they outlive the seams, which the environment clears when it goes.
    time_t now_ = 0;
    std::vector<uint32_t> sleeps_;
    std::function<void()> on_sleep_;

protected:
    static constexpr int32_t kUid = 1000;

    ConditionTest() {
        SchedulerDetail::SetClockForTesting([this] { return timeval{now_, 0}; });
        SchedulerDetail::SetSleepForTesting([this](uint32_t seconds) {
            sleeps_.push_back(seconds);
            now_ += seconds;
            if (on_sleep_) on_sleep_();
        });
        SetNow(2024, 3, 5, 6, 7, 8);  // a Tuesday
    }

    // The clock at a local date and time.
    void SetNow(int year, int month, int day, int hour, int minute, int second = 0) {
        now_ = static_cast<time_t>(At(year, month, day, hour, minute, second).GetSeconds());
    }
    time_t Now() const { return now_; }
    const std::vector<uint32_t>& Sleeps() const { return sleeps_; }
    // What a sleep of the scheduler does besides moving the clock on.
    void OnSleep(std::function<void()> hook) { on_sleep_ = std::move(hook); }

    // The task file with internal data (0, 0), as a scheduler process would have left it.
    void Store(const task_file_record& record) const {
        StoreTask(env_, kUid, record);
        StoreInternalData(env_, kUid, record.Id, 0, 0);
    }
    task_file_record Stored(uint32_t id) const { return StoredTask(env_, kUid, id); }

    void SetText(const char* name, uint32_t id, const std::string& text) const {
        ASSERT_EQ(WriteTaskValueFile(name, kUid, id, text.data(), text.size()), 0u) << name;
    }
    void SetNumber(const char* name, uint32_t id, uint32_t value) const {
        ASSERT_EQ(WriteTaskValueUInt32(name, kUid, id, value), 0u) << name;
    }
    std::string Value(const char* name, uint32_t id) const {
        std::string text;
        EXPECT_EQ(ReadTaskValueText(name, kUid, id, text), 0u) << name;
        return text;
    }

    // The FIFO of a waiter for the events of one task of product 0.
    std::string WaitFile(uint32_t id) const {
        return env_.DataDir() + "/waitdata/waittask/1_0_" + std::to_string(id) + "_" +
               std::to_string(::getpid()) + ".wait";
    }

    ScopedZone zone_{kCentralEurope};
    SchedulerEnv env_;
    crontab_user user_{kUid, "tester"};
};

}  // namespace scheduler_test
