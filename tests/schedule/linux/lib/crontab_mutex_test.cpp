/*
 * Checks that a numbered mutex is an flock on a file under waitdata/mutexes, which excludes other
 * processes and is released by Unlock, by the destructor or by the end of its process. Forked
 * children compete with the test process for the same number.
 */
#include "schedule/linux/lib/crontab_mutex.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/support/lock_probe.h"

namespace {

using scheduler_test::ForkedProcess;
using scheduler_test::Gate;
using scheduler_test::SchedulerEnv;

TEST(CrontabMutexTest, IsHeldByOneProcessAtATime) {
    SchedulerEnv env;
    env.EnableLog();
    const std::string path = env.DataDir() + "/waitdata/mutexes/3";
    crontab_mutex mine(3);
    EXPECT_EQ(mine.GetNo(), 3);
    ASSERT_EQ(mine.TryLock(), 0);
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), EWOULDBLOCK);

    ForkedProcess refused([] { return crontab_mutex(3).TryLock(); });
    // 11 is EAGAIN, which on Linux equals the EWOULDBLOCK that the probe returns.
    EXPECT_EQ(refused.Wait(), 11);
    EXPECT_NE(env.LogText().find("Mutex:TryLock:Mutex 3 TryLock failed(11)."), std::string::npos)
        << env.LogText();

    Gate locked;
    ForkedProcess waiting([&] {
        crontab_mutex other(3);
        if (other.Lock() != 0) return 1;
        locked.Open();
        return 0;  // the end of the process lets the mutex go
    });
    // Await must time out here: the child is still blocked in Lock.
    EXPECT_FALSE(locked.Await(200));
    mine.Unlock();
    EXPECT_TRUE(locked.Await());
    // The child never unlocks, so it must have ended before TryLock can succeed.
    EXPECT_EQ(waiting.Wait(), 0);
    EXPECT_EQ(mine.TryLock(), 0);
    EXPECT_NE(env.LogText().find("Mutex:Lock:Mutex 3 Lock OK."), std::string::npos);
}

TEST(CrontabMutexTest, LetsGoWhenItIsDestroyed) {
    SchedulerEnv env;
    const std::string path = env.DataDir() + "/waitdata/mutexes/0";
    {
        crontab_mutex mutex(0);
        ASSERT_EQ(mutex.Lock(), 0);
        EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), EWOULDBLOCK);
    }
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), 0);
}

}  // namespace
