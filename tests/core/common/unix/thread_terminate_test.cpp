// Terminate cancels asynchronously.
#include <gtest/gtest.h>

#include <atomic>

#include "core/common/unix/event.h"
#include "core/common/unix/thread.h"

namespace {

constexpr uint32_t kLongWait = 20000;

class ThreadTerminateTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the body of the test from running.
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "ThreadSanitizer's runtime cannot follow a thread that is stopped at an "
                        "arbitrary instruction";
#endif
    }
};

std::atomic<bool> g_spinning{false};

// The loop calls nothing, so it has no cancellation point, and only asynchronous cancellation can
// stop it. The flag tells the test that the routine has been entered.
int32_t SpinForever(void*) {
    g_spinning = true;
    for (;;) {
    }
}

TEST_F(ThreadTerminateTest, TerminateFromOutsideStopsARunningRoutine) {
    g_spinning = false;
    Common::Thread thread(SpinForever, nullptr);
    while (!g_spinning) {
    }
    thread.Terminate();
    EXPECT_EQ(thread.GetHandle(), pthread_t{});
    EXPECT_EQ(thread.GetExitCode(), -1);
    EXPECT_TRUE(thread.Wait(0));
    thread.Wait();
    thread.Terminate();  // finished: nothing to do
}

TEST_F(ThreadTerminateTest, TerminateRightAfterCreationNeverBlocks) {
    // Covers a cancel that arrives before the new thread has switched to asynchronous
    // cancellation.
    for (int round = 0; round < 100; ++round) {
        Common::Thread thread(SpinForever, nullptr);
        thread.Terminate();
        // The code is -1 whether the cancel came before the routine started or while it was
        // spinning.
        EXPECT_EQ(thread.GetExitCode(), -1);
        thread.Wait();
    }
}

TEST_F(ThreadTerminateTest, TerminateOfAFinishedThreadKeepsItsExitCode) {
    Common::Thread thread([](void*) -> int32_t { return 9; }, nullptr);
    ASSERT_TRUE(thread.Wait(kLongWait));
    thread.Terminate();
    EXPECT_EQ(thread.GetExitCode(), 9);
}

// Shared by the test and the thread that ends itself. The thread pointer can be filled in only
// after the constructor has returned, when the routine may already be running.
struct SelfTerminate {
    Common::Thread* thread = nullptr;
    Common::Event ready;
    std::atomic<bool> returned_from_terminate{false};
};

TEST_F(ThreadTerminateTest, TerminateByTheThreadItselfNeverReturns) {
    SelfTerminate state;
    Common::Thread thread(
        [](void* argument) -> int32_t {
            auto* s = static_cast<SelfTerminate*>(argument);
            // Waits until the test has stored the pointer; without this the next line could use a
            // null one.
            s->ready.Wait();
            s->thread->Terminate();
            // Reached only if Terminate returned, which the test rules out.
            s->returned_from_terminate = true;
            return 1;
        },
        &state);
    state.thread = &thread;
    state.ready.Set();
    ASSERT_TRUE(thread.Wait(kLongWait));
    EXPECT_FALSE(state.returned_from_terminate.load());
    EXPECT_EQ(thread.GetExitCode(), -1);
    EXPECT_EQ(thread.GetHandle(), pthread_t{});
}

}  // namespace
