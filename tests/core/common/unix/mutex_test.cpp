/*
 * Checks that Common::Mutex is recursive, keeps other threads out while it is held, and works as
 * an object at namespace scope. An Unlock by a thread that does not own it is reported through the
 * assert handler, whose output AssertCapture collects.
 */
#include "core/common/unix/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/common/unix/scoped_lock.h"
#include "tests/support/assert_capture.h"

namespace {

// Constant-initialised: usable by static initialisers of any translation unit.
Common::Mutex g_static_mutex;

TEST(MutexTest, IsRecursiveAndExcludesOtherThreads) {
    Common::Mutex mutex;
    mutex.Lock();
    // The owner may lock again without blocking. The depth is now 2, so the other thread gets in
    // only after two Unlocks.
    mutex.Lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        Common::ScopedLock<Common::Mutex> lock(mutex);
        acquired = true;
    });
    mutex.Unlock();
    // Still held once: the other thread must not get in.
    EXPECT_FALSE(acquired.load());
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(MutexTest, SerialisesIncrementsOfAStaticMutex) {
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            Common::ScopedLock<Common::Mutex> lock(g_static_mutex);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    // The counter is a plain int, so only the mutex keeps increments from getting lost: 2 * 20000
    // = 40000.
    EXPECT_EQ(counter, 40000);
}

TEST(MutexTest, UnlockWithoutOwnershipIsReported) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer stops at the deliberate unlock of an unowned mutex";
#endif
    test_support::AssertCapture capture;
    Common::Mutex mutex;
    mutex.Unlock();
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "ret == 0 && \"Probably unlock from non-owner thread!\"",
                                     "core/common/unix/mutex_unix", 51)});
}

}  // namespace
