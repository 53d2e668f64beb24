/*
 * Tests Common::Event in its auto-reset and manual-reset modes, and the helper that computes
 * deadlines on the monotonic clock. With auto-reset one Set lets one wait through; with manual
 * reset the event stays open until Reset. Tests that need a blocked thread read the waiter count
 * through event_detail before they call Set, so the order of waiters does not depend on guessed
 * sleeps.
 */
#include "core/common/unix/event.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/common/unix/event_detail.h"
#include "core/common/unix/monotonic_wait.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: only a broken event makes a test wait this long.
constexpr uint32_t kLongWait = 20000;

// Blocks until `count` waits are registered with the event.
void AwaitWaiters(Common::Event& event, size_t count) {
    // Polls, because registration happens inside Wait on the other thread. The deadline turns a
    // waiter that never arrives into a failed assertion. ASSERT_EQ leaves only this helper, so the
    // calling test still goes on.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Common::detail::GetEventWaiterCount(event) != count && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_EQ(Common::detail::GetEventWaiterCount(event), count);
}

TEST(EventTest, PollingAResetEventFailsAtOnceAndRegistersNoWaiter) {
    for (bool manual : {false, true}) {
        Common::Event event(manual, false);
        const auto start = Clock::now();
        EXPECT_FALSE(event.Wait(0));
        EXPECT_LT(Clock::now() - start, milliseconds(1000));
        EXPECT_EQ(Common::detail::GetEventWaiterCount(event), 0u);
    }
}

TEST(EventTest, AutoResetEventStaysSetUntilOneWaitTakesIt) {
    // A set event is taken whatever the time-out is: 0 only polls, 10 is a bounded wait, kInfinite
    // has no deadline.
    for (uint32_t timeout : {0u, 10u, Common::Event::kInfinite}) {
        Common::Event event;
        event.Set();
        event.Set();  // already set: no second permit
        EXPECT_TRUE(event.Wait(timeout)) << timeout;
        EXPECT_FALSE(event.Wait(0)) << timeout;
    }
    Common::Event initially_set(false, true);
    EXPECT_TRUE(initially_set.Wait(0));
    EXPECT_FALSE(initially_set.Wait(0));
}

TEST(EventTest, ManualResetEventStaysSetUntilReset) {
    Common::Event event(true, false);
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(10));
    EXPECT_TRUE(event.Wait());
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, TimeoutReturnsFalseAfterTheTimeHasPassed) {
    for (bool manual : {false, true}) {
        Common::Event event(manual, false);
        const auto start = Clock::now();
        EXPECT_FALSE(event.Wait(50));
        // Only the lower bound is checked, since a busy machine may wake the waiter late but must
        // not wake it early.
        EXPECT_GE(Clock::now() - start, milliseconds(50));
        EXPECT_EQ(Common::detail::GetEventWaiterCount(event), 0u);
        // The timed-out waiter is not woken later: the event keeps the next Set.
        event.Set();
        EXPECT_TRUE(event.Wait(0));
    }
}

TEST(EventTest, AutoResetSetWakesTheLongestWaitingWaiterOnly) {
    Common::Event event;
    std::atomic<int> first{0}, second{0};  // 1 taken, 2 timed out
    std::thread a([&] { first = event.Wait(kLongWait) ? 1 : 2; });
    // Thread b starts only after a is registered; otherwise the scheduler would decide which of
    // them has waited longer.
    AwaitWaiters(event, 1);
    std::thread b([&] { second = event.Wait(kLongWait) ? 1 : 2; });
    AwaitWaiters(event, 2);

    event.Set();
    a.join();
    EXPECT_EQ(first.load(), 1);
    AwaitWaiters(event, 1);
    EXPECT_EQ(second.load(), 0);  // still waiting
    EXPECT_FALSE(event.Wait(0));  // the Set was consumed by the first waiter

    event.Set();
    b.join();
    EXPECT_EQ(second.load(), 1);
    EXPECT_FALSE(event.Wait(0));
}

TEST(EventTest, ManualResetSetWakesEveryWaiterAndStaysSet) {
    Common::Event event(true, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        // One infinite and two timed waits, so that a single Set has to release both kinds.
        const uint32_t timeout = i == 0 ? Common::Event::kInfinite : kLongWait;
        waiters.emplace_back([&, timeout] {
            if (event.Wait(timeout)) ++woken;
        });
    }
    AwaitWaiters(event, 3);
    event.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
}

// Whatever the interleaving of a short time-out and a Set, exactly one side takes the Set: the
// waiter, or the next poll when the waiter had already given up.
TEST(EventTest, SetRacingATimeoutIsTakenExactlyOnce) {
    for (int round = 0; round < 200; ++round) {
        Common::Event event;
        std::atomic<bool> taken{false};
        // Time-outs of 0, 1 and 2 ms, together with the yield in odd rounds, vary where the Set
        // falls relative to the end of the wait.
        std::thread waiter([&] { taken = event.Wait(round % 3); });
        if (round % 2) std::this_thread::yield();
        event.Set();
        waiter.join();
        // The two results must differ. Both false would mean a lost Set, both true a Set that was
        // taken twice.
        EXPECT_NE(taken.load(), event.Wait(0)) << round;
    }
}

TEST(EventTest, InfiniteWaitIsWokenFromAnotherThread) {
    Common::Event event;
    std::atomic<bool> result{false};
    std::thread waiter([&] { result = event.Wait(); });
    AwaitWaiters(event, 1);
    event.Set();
    waiter.join();
    EXPECT_TRUE(result.load());
}

TEST(MonotonicDeadlineTest, LiesAheadOnTheMonotonicClockByTheTime) {
    for (uint32_t ms : {0u, 1u, 999u, 1000u, 1500u, 86400000u}) {
        timespec before, after;
        clock_gettime(CLOCK_MONOTONIC, &before);
        const timespec deadline = Common::detail::MonotonicDeadline(ms);
        clock_gettime(CLOCK_MONOTONIC, &after);
        auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
        EXPECT_GE(deadline.tv_nsec, 0);
        // The nanoseconds must be carried into the seconds. For 1500 ms from a clock at 600000000
        // ns the sum is 1100000000 ns, which has to become one more second and 100000000 ns.
        EXPECT_LT(deadline.tv_nsec, 1000000000);
        // The clock is read before and after the call, so the deadline must lie between both
        // readings plus the time-out, with no tolerance needed.
        EXPECT_GE(ns(deadline), ns(before) + int64_t{ms} * 1000000) << ms;
        EXPECT_LE(ns(deadline), ns(after) + int64_t{ms} * 1000000) << ms;
    }
}

}  // namespace
