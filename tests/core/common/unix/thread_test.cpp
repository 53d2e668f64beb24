/*
 * Exercises Common::Thread from creation through waiting, priorities and signal mask to
 * destruction. A Gate holds most routines inside their body, so a test can look at a thread that
 * is certain not to have finished. A successful Wait joins the thread and sets its handle to zero,
 * which the tests use as the sign of a join, while the exit code stays readable. Misuse, such as
 * destroying an unjoined thread, goes to the assert handler and is compared through AssertCapture.
 */
#include "core/common/unix/thread.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "core/common/unix/event.h"
#include "tests/support/assert_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

// In milliseconds. A passing test does not sit this out; it only bounds how long a failure takes.
constexpr uint32_t kLongWait = 20000;

// Holds a thread inside its routine: started reports that it runs, and release lets it return
// result. The gate has to outlive the thread, so a test joins the thread before the gate goes out
// of scope.
struct Gate {
    Common::Event release;
    Common::Event started;
    int32_t result = 0;
};

// Signals that it runs, waits for the gate, returns the gate's result.
int32_t GatedRoutine(void* argument) {
    auto* gate = static_cast<Gate*>(argument);
    gate->started.Set();
    gate->release.Wait();
    return gate->result;
}

// The exit code travels in the pointer value itself, so no storage has to outlive the thread.
int32_t ReturnArgument(void* argument) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
}

TEST(ThreadTest, ExitCodeIsMinusOneWhileRunningThenTheRoutinesResult) {
    // The value -1 is left out because it also stands for a routine that has not finished.
    for (int32_t code : {0, 42, -7}) {
        Gate gate;
        gate.result = code;
        Common::Thread thread(GatedRoutine, &gate);
        ASSERT_NE(thread.GetHandle(), pthread_t{});
        ASSERT_TRUE(gate.started.Wait(kLongWait));
        EXPECT_EQ(thread.GetExitCode(), -1);
        gate.release.Set();
        thread.Wait();
        EXPECT_EQ(thread.GetHandle(), pthread_t{});
        EXPECT_EQ(thread.GetExitCode(), code);
        thread.Wait();  // joined already: nothing to do
    }
}

TEST(ThreadTest, TimedWaitOnAFinishedThreadJoinsAtOnce) {
    Common::Thread thread(ReturnArgument, reinterpret_cast<void*>(intptr_t{5}));
    // Lets the routine finish first, then the timed wait must not wait.
    ASSERT_TRUE(thread.Wait(kLongWait));
    EXPECT_EQ(thread.GetHandle(), pthread_t{});
    EXPECT_EQ(thread.GetExitCode(), 5);
    // The thread is joined by now. A second timed wait has to see that and return true at once
    // instead of using up its 20 s.
    const auto start = Clock::now();
    EXPECT_TRUE(thread.Wait(kLongWait));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST(ThreadTest, TimedWaitThatTimesOutLeavesTheThreadJoinable) {
    Gate gate;
    gate.result = 3;
    Common::Thread thread(GatedRoutine, &gate);
    const auto start = Clock::now();
    // The gate is still shut, so the 50 ms must run out. The failed wait may neither join nor
    // detach, or the plain Wait below could not collect the code 3.
    EXPECT_FALSE(thread.Wait(50));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_NE(thread.GetHandle(), pthread_t{});
    gate.release.Set();
    thread.Wait();
    EXPECT_EQ(thread.GetHandle(), pthread_t{});
    EXPECT_EQ(thread.GetExitCode(), 3);
}

TEST(ThreadTest, TimedWaitReturnsOnceTheRoutineEnds) {
    Gate gate;
    Common::Thread thread(GatedRoutine, &gate);
    ASSERT_TRUE(gate.started.Wait(kLongWait));
    // The release may come before or after the timed wait has begun to block; in both cases the
    // wait must end with true.
    Common::Thread releaser(
        [](void* g) -> int32_t {
            static_cast<Gate*>(g)->release.Set();
            return 0;
        },
        &gate);
    EXPECT_TRUE(thread.Wait(kLongWait));
    EXPECT_EQ(thread.GetHandle(), pthread_t{});
    // Joined before it goes out of scope, since the destructor reports a thread that nobody waited
    // for.
    releaser.Wait();
}

struct MaskProbe {
    bool all_blocked = false;
};

int32_t ProbeSignalMask(void* argument) {
    sigset_t mask;
    // With a null new set the first argument is ignored, and the call only reads the current mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    bool all = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGCHLD, SIGPIPE, SIGALRM})
        all = all && sigismember(&mask, s);
    // A plain bool is enough, because the test reads it only after Wait has joined this thread.
    static_cast<MaskProbe*>(argument)->all_blocked = all;
    return 0;
}

TEST(ThreadTest, RunsWithEverySignalBlockedAndKeepsTheCreatorsMask) {
    sigset_t before, after;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    MaskProbe probe;
    Common::Thread thread(ProbeSignalMask, &probe);
    // A new thread inherits the mask of its creator. Reading the mask again right after
    // construction shows whether blocking the signals for the thread has left a trace in the
    // creator.
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    thread.Wait();
    EXPECT_TRUE(probe.all_blocked);
    for (int s = 1; s < NSIG; ++s) EXPECT_EQ(sigismember(&before, s), sigismember(&after, s)) << s;
}

TEST(ThreadTest, CurrentThreadIdIsTheCallersPthreadId) {
    EXPECT_EQ(Common::GetCurrentThreadId(), static_cast<uint64_t>(pthread_self()));
    // Static, so that the lambda can use it without a capture; a lambda with captures would not
    // convert to a plain function pointer.
    static std::atomic<uint64_t> seen{0};
    Common::Thread thread(
        [](void*) -> int32_t {
            seen = Common::GetCurrentThreadId();
            return 0;
        },
        nullptr);
    // Read before the join, because Wait sets the handle to zero.
    const uint64_t handle = static_cast<uint64_t>(thread.GetHandle());
    thread.Wait();
    EXPECT_EQ(seen.load(), handle);
    EXPECT_NE(seen.load(), Common::GetCurrentThreadId());
}

TEST(ThreadTest, DefaultPolicyReportsTheLowestClassWhateverIsSet) {
    Gate gate;
    Common::Thread thread(GatedRoutine, &gate);
    int policy = 0;
    sched_param parameters{};
    ASSERT_EQ(pthread_getschedparam(thread.GetHandle(), &policy, &parameters), 0);
    // When a policy has a single priority level, as the Linux default has, the classes cannot be
    // told apart and read back as 0. A policy with a real range would make the expectations below
    // wrong.
    if (sched_get_priority_min(policy) != sched_get_priority_max(policy))
        GTEST_SKIP() << "the test process runs under a real-time policy";
    for (int32_t c : {0, 1, 2, 3}) {
        thread.SetPriority(c);
        EXPECT_EQ(thread.GetPriority(), 0) << c;
    }
    gate.release.Set();
    thread.Wait();
}

TEST(ThreadTest, PriorityClassesRoundTripUnderARealTimePolicy) {
    Gate gate;
    Common::Thread thread(GatedRoutine, &gate);
    const int min = sched_get_priority_min(SCHED_RR);
    sched_param parameters{};
    parameters.sched_priority = min;
    const int refused = pthread_setschedparam(thread.GetHandle(), SCHED_RR, &parameters);
    if (refused != 0) {
        // Real-time policies usually need a privilege. Before skipping, the thread must be
        // released and joined, or it would go on using the gate after the test has returned.
        gate.release.Set();
        thread.Wait();
        GTEST_SKIP() << "the machine refuses a real-time policy: " << std::strerror(refused);
    }
    const int max = sched_get_priority_max(SCHED_RR);
    // Class 3 is the top of the range, 0 the bottom, 2 the middle and 1 one step below it. With
    // the Linux range of 1 to 99 that is 99, 1, 50 and 49. Class 1 comes last, because the check
    // after the loop expects to find it still set.
    const struct {
        int32_t priority_class;
        int expected_priority;
    } kCases[] = {{3, max}, {0, min}, {2, (min + max) / 2}, {1, (min + max) / 2 - 1}};
    for (const auto& c : kCases) {
        thread.SetPriority(c.priority_class);
        int policy = 0;
        ASSERT_EQ(pthread_getschedparam(thread.GetHandle(), &policy, &parameters), 0);
        EXPECT_EQ(policy, SCHED_RR);
        EXPECT_EQ(parameters.sched_priority, c.expected_priority) << c.priority_class;
        EXPECT_EQ(thread.GetPriority(), c.priority_class);
    }
    // Any other class keeps the priority.
    thread.SetPriority(9);
    EXPECT_EQ(thread.GetPriority(), 1);
    gate.release.Set();
    thread.Wait();
    // A joined thread reports normal and is not touched (the handle is 0: reported).
    test_support::AssertCapture capture;
    // GetPriority runs first, so its report is the first of the two expected below.
    EXPECT_EQ(thread.GetPriority(), 2);
    thread.SetPriority(3);
    const std::string file = "core/common/unix/thread_unix";
    EXPECT_EQ(capture.Reports(),
              (std::vector<std::string>{test_support::AssertReport("Data->Handle", file, 272),
                                        test_support::AssertReport("Data->Handle", file, 263)}));
}

TEST(ThreadTest, FinishedButUnjoinedThreadReportsNormalPriority) {
    Common::Thread thread(ReturnArgument, nullptr);
    // Under the default policy a running thread reports 0; a finished one reports 2 at once.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (thread.GetPriority() != 2 && Clock::now() < deadline) sched_yield();
    EXPECT_EQ(thread.GetPriority(), 2);
    EXPECT_EQ(thread.GetExitCode(), 0);
    // Noticing the end of the routine does not join the thread; the handle stays until Wait.
    EXPECT_NE(thread.GetHandle(), pthread_t{});
    thread.Wait();
}

// release keeps the routine running past the destructor of the thread object, and done shows that
// the detached thread still reached its end.
struct Detached {
    Common::Event release;
    Common::Event done;
};

TEST(ThreadTest, DestroyingARunningThreadReportsAndDetachesIt) {
    // Outlives the thread object: the detached thread still uses it.
    static Detached shared;
    test_support::AssertCapture capture;
    {
        Common::Thread thread(
            [](void* argument) -> int32_t {
                auto* d = static_cast<Detached*>(argument);
                d->release.Wait();
                d->done.Set();
                return 0;
            },
            &shared);
    }
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{test_support::AssertReport(
                  "!Data->Handle && \"Wait() not called for destroying thread.\"",
                  "core/common/unix/thread_unix", 126)});
    // The thread object is gone by now, so the routine finishing shows that destruction detached
    // the thread and did not stop it.
    shared.release.Set();
    EXPECT_TRUE(shared.done.Wait(kLongWait));
}

// Makes pthread_create fail while it lives: the default stack becomes too large to map.
class FailingThreadCreation {
public:
    // Threads created without explicit attributes take their stack size from these process-wide
    // defaults, so other threads started meanwhile are affected too. The size is 2^46 bytes, or 64
    // TiB. The defaults are fetched twice because saved_ and huge are each destroyed on their own.
    FailingThreadCreation() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_getattr_default_np(&huge);
        pthread_attr_setstacksize(&huge, size_t{1} << 46);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~FailingThreadCreation() {
        // Restores the defaults first, as saved_ may not be used once it is destroyed.
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }

private:
    pthread_attr_t saved_;
};

TEST(ThreadTest, FailedCreationLeavesAnObjectWithoutAThread) {
    test_support::AssertCapture capture;
    std::atomic<bool> ran{false};
    {
        FailingThreadCreation failing;
        Common::Thread thread(
            [](void* r) -> int32_t {
                *static_cast<std::atomic<bool>*>(r) = true;
                return 0;
            },
            &ran);
        const auto reports = capture.Reports();
        // The handle tells whether creation really failed. If the stack could be mapped after all,
        // the thread is joined and the test is skipped.
        if (thread.GetHandle() != pthread_t{}) {
            thread.Wait();
            GTEST_SKIP() << "this machine maps a thread stack of 64 TiB";
        }
        const std::string file = "core/common/unix/thread_unix";
        ASSERT_EQ(reports, std::vector<std::string>{test_support::AssertReport(
                               "!\"pthread_create failed\"", file, 115)});
        EXPECT_EQ(thread.GetExitCode(), -1);
        // No routine ever finishes here, so the timed wait fails, while the plain Wait and
        // Terminate below simply return.
        EXPECT_FALSE(thread.Wait(10));
        thread.Wait();
        thread.Terminate();
        // No thread: reported, and the threads library is not called with a zero handle.
        EXPECT_EQ(thread.GetPriority(), 2);
        thread.SetPriority(3);
        // One report each from the creation, GetPriority and SetPriority; the waits and Terminate
        // add none.
        EXPECT_EQ(capture.Reports().size(), 3u);
    }
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(capture.Reports().size(), 3u);  // the destructor had nothing to detach
}

}  // namespace
