#include "core/common/static_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/common/static_mutex_detail.h"
#include "core/common/unix/scoped_lock.h"

namespace {

using Inspector = Common::detail::StaticMutexInspector;

extern Common::StaticMutex g_early;

// Constructed before g_early: locks it while it is still zero and keeps it locked across its
// constructor. Destroyed after g_early's exit step, and locks it once more then.
struct EarlyUser {
    EarlyUser() { g_early.Lock(); }
    ~EarlyUser() {
        g_early.Lock();
        g_early.Unlock();
    }
} g_early_user;

Common::StaticMutex g_early;
Common::StaticMutex g_nested;
Common::StaticMutex g_lifecycle;
Common::StaticMutex g_plain_stress;
Common::StaticMutex g_destroyed_stress;

// Polls until `done`, with a generous limit; only a broken mutex makes a test wait that long.
template <typename Predicate>
bool Eventually(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(StaticMutexTest, LockedBeforeItsConstructorStaysLocked) {
    // EarlyUser's lock survived the constructor; this thread (the one that ran the static
    // initialisers) owns it.
    EXPECT_EQ(Inspector::LockCount(g_early), 1);
    g_early.Lock();
    EXPECT_EQ(Inspector::LockCount(g_early), 2);
    g_early.Unlock();
    g_early.Unlock();
    EXPECT_EQ(Inspector::LockCount(g_early), 0);
    EXPECT_EQ(Inspector::Semaphore(g_early), 0u);
}

TEST(StaticMutexTest, WaiterGetsInOnlyAfterTheOwnersLastUnlock) {
    for (int i = 0; i < 3; ++i) g_nested.Lock();
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        Common::ScopedLock<Common::StaticMutex> lock(g_nested);
        acquired = true;
    });
    ASSERT_TRUE(Eventually([] { return Inspector::LockCount(g_nested) == 4; }));
    g_nested.Unlock();
    g_nested.Unlock();
    EXPECT_FALSE(acquired.load());
    g_nested.Unlock();
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_EQ(Inspector::LockCount(g_nested), 0);
}

// The calling thread holds `mutex`; another thread locks it and waits. Returns the semaphore
// the waiter made or found, after the hand-over is complete.
uintptr_t Contend(Common::StaticMutex& mutex) {
    mutex.Lock();
    std::thread waiter([&] {
        mutex.Lock();
        mutex.Unlock();
    });
    uintptr_t semaphore = 0;
    EXPECT_TRUE(Eventually([&] {
        semaphore = Inspector::Semaphore(mutex);
        return Inspector::LockCount(mutex) == 2 && semaphore != 0;
    }));
    mutex.Unlock();
    waiter.join();
    return semaphore;
}

TEST(StaticMutexTest, SemaphoreExistsOnlyOnceThreadsContend) {
    g_lifecycle.Lock();
    g_lifecycle.Unlock();
    EXPECT_EQ(Inspector::Semaphore(g_lifecycle), 0u);

    const uintptr_t first = Contend(g_lifecycle);
    EXPECT_EQ(Inspector::Semaphore(g_lifecycle), first);  // kept while not destroyed
    EXPECT_EQ(Contend(g_lifecycle), first);               // and reused

    g_lifecycle.Destroy();
    EXPECT_EQ(Inspector::Semaphore(g_lifecycle), 0u);
    // After Destroy, a contention makes a semaphore again, and the acquisition without a
    // waiter that follows frees it.
    EXPECT_NE(Contend(g_lifecycle), 0u);
    EXPECT_EQ(Inspector::Semaphore(g_lifecycle), 0u);
    g_lifecycle.Lock();
    g_lifecycle.Lock();
    g_lifecycle.Unlock();
    g_lifecycle.Unlock();
    EXPECT_EQ(Inspector::LockCount(g_lifecycle), 0);
}

void Stress(Common::StaticMutex& mutex) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                Common::ScopedLock<Common::StaticMutex> outer(mutex);
                Common::ScopedLock<Common::StaticMutex> inner(mutex);
                ++counter;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, int64_t{kThreads} * kRounds);
    EXPECT_EQ(Inspector::LockCount(mutex), 0);
}

TEST(StaticMutexTest, ExcludesUnderContentionWithoutLosingAHandOver) { Stress(g_plain_stress); }

TEST(StaticMutexTest, ExcludesUnderContentionAfterDestroyAndFreesItsSemaphore) {
    g_destroyed_stress.Destroy();
    Stress(g_destroyed_stress);
    g_destroyed_stress.Lock();
    g_destroyed_stress.Unlock();
    EXPECT_EQ(Inspector::Semaphore(g_destroyed_stress), 0u);
}

}  // namespace
