/*
 * Checks, against real temporary directories, when the watcher reports a change to a sink and how
 * long a registration keeps its sink alive. A typical test registers a sink, sleeps for one quiet
 * period so that the watcher learns the starting state, changes the directory and then waits for
 * the sink's count. Reports arrive on the watcher thread while the test thread reads them, so the
 * sink keeps its list under a mutex. That nothing was reported can only be shown by sleeping
 * through at least one further look, which is why these tests take seconds.
 */
#include "core/file/unix/posix_notification.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/common/unix/event.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/include/file/notification_sink.h"
#include "tests/support/assert_capture.h"
#include "tests/support/process_runner.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using test_support::OpenRealDir;
using test_support::TempDir;
using test_support::WidenPath;

// Generous: the watcher looks at a directory about once per second.
constexpr auto kReportTimeout = 10s;
// Long enough for the watcher to have looked at least once more.
constexpr auto kQuietTime = 1500ms;

class CountingSink : public notification_sink {
public:
    explicit CountingSink(Common::Event* destroyed = nullptr) : destroyed_(destroyed) {}

    // The hook runs before the mutex is taken, so a hook that blocks does not stop the test thread
    // from reading the counts. The path is copied into the list because `dir` need not outlive the
    // call.
    void OnChange(posix_dir* dir) override {
        if (during_change) during_change(dir);
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.emplace_back(dir->GetPath());
        changed_.notify_all();
    }

    // True when `count` changes were reported within the time-out.
    bool WaitForChanges(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The count is a running total since the sink was made: after one report, waiting for 2
        // means one more. Changes that came in before the call satisfy the wait at once.
        return changed_.wait_for(lock, kReportTimeout, [&] { return paths_.size() >= count; });
    }
    size_t Changes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_.size();
    }
    std::vector<std::u16string> Paths() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_;
    }

    // Runs on the watcher thread before the change is counted.
    std::function<void(posix_dir*)> during_change;

private:
    // Private, so a sink cannot live on the stack or be deleted by a test; it goes away through
    // Release. The event it sets has to outlive it.
    ~CountingSink() override {
        if (destroyed_ != nullptr) destroyed_->Set();
    }

    Common::Event* destroyed_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::u16string> paths_;
};

// The test's own reference to a sink.
struct SinkReference {
    // Declared after the directory in these tests, so this reference is dropped before the
    // directory is destroyed.
    ~SinkReference() { sink->Release(); }
    CountingSink* sink;
};

TEST(PosixNotification, AChangeIsReportedOnceUntilRearmed) {
    TempDir tmp;
    auto dir = OpenRealDir(tmp.path());
    SinkReference ref{new CountingSink};
    dir->EnableNotification(ref.sink);
    EXPECT_FALSE(dir->error.Failed());
    // Registering reports nothing: the first look only learns the time.
    std::this_thread::sleep_for(kQuietTime);
    EXPECT_EQ(ref.sink->Changes(), 0u);

    tmp.WriteFile("a", "");
    ASSERT_TRUE(ref.sink->WaitForChanges(1));
    EXPECT_EQ(ref.sink->Paths()[0], WidenPath(tmp.path() + "/"));
    tmp.WriteFile("b", "");
    std::this_thread::sleep_for(kQuietTime);
    EXPECT_EQ(ref.sink->Changes(), 1u);

    // Nothing is written after this call, so the second report must come from "b", which was
    // created while the registration was disarmed.
    dir->RearmNotification();
    EXPECT_TRUE(ref.sink->WaitForChanges(2));
    dir->EnableNotification(nullptr);
}

TEST(PosixNotification, ADirectoryThatAppearsLaterIsReportedOnce) {
    TempDir tmp;
    auto dir = OpenRealDir(tmp.Join("later"));
    SinkReference ref{new CountingSink};
    dir->EnableNotification(ref.sink);
    // Staying unexaminable is no change.
    std::this_thread::sleep_for(kQuietTime);
    EXPECT_EQ(ref.sink->Changes(), 0u);
    ASSERT_EQ(mkdir(tmp.Join("later").c_str(), 0755), 0);
    ASSERT_TRUE(ref.sink->WaitForChanges(1));
    std::this_thread::sleep_for(kQuietTime);
    EXPECT_EQ(ref.sink->Changes(), 1u);
    dir.reset();
}

TEST(PosixNotification, ANewSinkReplacesTheOldOneAndRearms) {
    TempDir tmp;
    auto dir = OpenRealDir(tmp.path());
    SinkReference first{new CountingSink};
    SinkReference second{new CountingSink};
    dir->EnableNotification(first.sink);
    std::this_thread::sleep_for(kQuietTime);
    tmp.WriteFile("a", "");
    ASSERT_TRUE(first.sink->WaitForChanges(1));

    // The first sink has had its one report, so the registration is disarmed here. That "b"
    // reaches the second sink shows that replacing a sink also arms again.
    dir->EnableNotification(second.sink);
    std::this_thread::sleep_for(kQuietTime);
    tmp.WriteFile("b", "");
    ASSERT_TRUE(second.sink->WaitForChanges(1));
    EXPECT_EQ(first.sink->Changes(), 1u);
    dir->EnableNotification(nullptr);
}

TEST(PosixNotification, TheRecordOutlivesItsDirectoryWhileTheSinkRuns) {
    TempDir tmp;
    auto dir = OpenRealDir(tmp.path());
    Common::Event entered(true);
    Common::Event proceed(true);
    Common::Event destroyed(true);
    auto* sink = new CountingSink(&destroyed);
    std::u16string seen_path;
    sink->during_change = [&](posix_dir* temporary) {
        entered.Set();
        // Holds the watcher inside the callback while the test destroys the directory; the limit
        // keeps a failed test from hanging for good.
        proceed.Wait(30000);
        // The temporary directory still works after the registering one is gone.
        seen_path = temporary->GetPath();
        temporary->RearmNotification();
    };
    dir->EnableNotification(sink);
    // From here on the registration holds the only reference.
    sink->Release();
    std::this_thread::sleep_for(kQuietTime);
    tmp.WriteFile("a", "");
    ASSERT_TRUE(entered.Wait(10000));

    dir.reset();
    EXPECT_FALSE(destroyed.Wait(300));
    proceed.Set();
    // Freed with the temporary directory, which releases the sink.
    EXPECT_TRUE(destroyed.Wait(10000));
    // Read only after the wait for the sink's destruction, so the watcher has finished writing it.
    EXPECT_EQ(seen_path, WidenPath(tmp.path() + "/"));
}

// The cases fit 1000 / count in whole milliseconds with a floor of 100: 3 directories give 333,
// while 20 would give 50 and are held at 100.
TEST(PosixNotification, WaitsShrinkWithTheNumberOfDirectories) {
    struct Case {
        uint32_t count;
        uint32_t milliseconds;
    };
    for (const Case& c :
         {Case{1, 1000}, Case{3, 333}, Case{4, 250}, Case{10, 100}, Case{20, 100}}) {
        EXPECT_EQ(detail::NotificationWaitMilliseconds(c.count), c.milliseconds) << c.count;
    }
}

// The stop step runs at process exit, so it needs a process of its own. Both modes must exit with
// 0; they differ only in whether the two assertions show up in the error output.
TEST(PosixNotification, TheStopStepReportsDirectoriesStillRegistered) {
    TempDir tmp;
    struct Case {
        const char* mode;
        bool reported;
    };
    for (const Case& c : {Case{"registered", true}, Case{"unregistered", false}}) {
        SCOPED_TRACE(c.mode);
        const auto result = test_support::RunProgram(
            test_support::HelperPath("posix_notification_helper"), {c.mode, tmp.path()});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        const std::string file = "core/file/unix/posix_notification";
        for (const auto& [expression, line] : {std::pair{"CurrentNotification == 0", 210},
                                               std::pair{"NotificationCount == 0", 211}}) {
            const bool found = result.err.find(test_support::AssertReport(
                                   expression, file, line)) != std::string::npos;
            EXPECT_EQ(found, c.reported) << result.err;
        }
    }
}

}  // namespace
