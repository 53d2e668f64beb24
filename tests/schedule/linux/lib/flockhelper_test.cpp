#include "schedule/linux/lib/flockhelper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/support/lock_probe.h"
#include "tests/support/temp_dir.h"

namespace {

using scheduler_test::LockHolder;
using scheduler_test::SchedulerEnv;

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(FlockHelperTest, HoldsSharedAndExclusiveLocksAgainstOtherProcesses) {
    SchedulerEnv env;
    const std::string path = env.DataDir() + "/lockdata/test.lock";
    flockhelper lock(path);
    EXPECT_EQ(lock.GetDescriptor(), -1);
    EXPECT_EQ(lock.GetState(), 0);

    ASSERT_EQ(lock.LockExclusive(true), 0);
    EXPECT_EQ(lock.GetState(), 2);
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), EWOULDBLOCK);
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_SH), EWOULDBLOCK);
    const int descriptor = lock.GetDescriptor();

    lock.Unlock();
    EXPECT_EQ(lock.GetState(), 0);
    EXPECT_EQ(lock.GetDescriptor(), descriptor);
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), 0);

    ASSERT_EQ(lock.TryLockShared(), 0);
    EXPECT_EQ(lock.GetState(), 1);
    EXPECT_EQ(lock.GetDescriptor(), descriptor);
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_SH), 0);
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), EWOULDBLOCK);

    ASSERT_EQ(lock.TryLockExclusive(), 0);  // the same descriptor, a new kind
    EXPECT_EQ(lock.GetState(), 2);
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_SH), EWOULDBLOCK);

    lock.Close();
    EXPECT_EQ(lock.GetDescriptor(), -1);
    EXPECT_EQ(lock.GetState(), 0);
    EXPECT_EQ(test_support::ProbeFlock(path, LOCK_EX), 0);
}

TEST(FlockHelperTest, TryAnswersAtOnceWhileWaitingWaitsForTheHolder) {
    SchedulerEnv env;
    const std::string path = env.DataDir() + "/lockdata/held.lock";
    LockHolder holder(path);
    flockhelper lock(path);
    EXPECT_EQ(lock.TryLockExclusive(), EAGAIN);
    EXPECT_EQ(lock.TryLockShared(), EAGAIN);
    EXPECT_EQ(lock.GetState(), 0);

    std::atomic<bool> locked{false};
    std::atomic<int> result{-1};
    std::thread waiter([&] {
        result = lock.LockExclusive(true);
        locked = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(locked);
    holder.Release();
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lock.GetState(), 2);
}

TEST(FlockHelperTest, MakesTheMissingFoldersAndTheFile) {
    SchedulerEnv env;
    const mode_t umask_before = ::umask(027);
    const std::string path = env.DataDir() + "/lockdata/sub/made.lock";
    flockhelper lock(path);
    ASSERT_EQ(lock.LockExclusive(true), 0);
    ::umask(umask_before);
    EXPECT_EQ(ModeOf(env.DataRoot()) & 07777, 0750u);
    EXPECT_EQ(ModeOf(env.DataDir()) & 07777, 0750u);
    EXPECT_EQ(ModeOf(env.DataDir() + "/lockdata") & 07777, 0750u);
    EXPECT_EQ(ModeOf(env.DataDir() + "/lockdata/sub") & 07777, 0770u);  // set after the walk
    EXPECT_EQ(ModeOf(path), static_cast<mode_t>(S_IFREG | 0640));

    // A lock already held makes no system call: not even on a descriptor closed behind its back.
    const int descriptor = lock.GetDescriptor();
    const int saved = ::dup(descriptor);
    ASSERT_EQ(::close(descriptor), 0);
    EXPECT_EQ(lock.LockExclusive(true), 0);
    ASSERT_EQ(::dup2(saved, descriptor), descriptor);
    ::close(saved);
}

TEST(FlockHelperTest, ReplacesWhatStandsInTheWayOnlyInsideTheDataFolder) {
    struct Case {
        const char* name;
        std::function<void(const SchedulerEnv&, const std::string& lock_path)> make;
        int answer;
        mode_t lock_mode;  // the type at the lock path afterwards (0: nothing)
    };
    const Case kCases[] = {
        {"a FIFO at the path",
         [](const SchedulerEnv&, const std::string& path) { ::mkfifo(path.c_str(), 0600); }, 0,
         S_IFREG},
        {"a link at the path",
         [](const SchedulerEnv& env, const std::string& path) {
             env.temp().WriteFile("target", "untouched");
             ASSERT_EQ(::symlink(env.temp().Join("target").c_str(), path.c_str()), 0);
         },
         0, S_IFREG},
        {"a folder at the path",
         [](const SchedulerEnv&, const std::string& path) { ::mkdir(path.c_str(), 0700); }, EISDIR,
         S_IFDIR},
        {"a file where the lockdata folder belongs",
         [](const SchedulerEnv& env, const std::string&) {
             ::rmdir((env.DataDir() + "/lockdata").c_str());
             env.temp().WriteFile("var-lib/Veltran/Scheduler/lockdata", "in the way");
         },
         0, S_IFREG},
        {"a link to another folder where the lockdata folder belongs",
         [](const SchedulerEnv& env, const std::string&) {
             ::rmdir((env.DataDir() + "/lockdata").c_str());
             ASSERT_EQ(::mkdir(env.temp().Join("elsewhere").c_str(), 0755), 0);
             ASSERT_EQ(::symlink(env.temp().Join("elsewhere").c_str(),
                                 (env.DataDir() + "/lockdata").c_str()),
                       0);
         },
         0, S_IFREG},
        {"a FIFO where the lockdata folder belongs",
         [](const SchedulerEnv& env, const std::string&) {
             ::rmdir((env.DataDir() + "/lockdata").c_str());
             ASSERT_EQ(::mkfifo((env.DataDir() + "/lockdata").c_str(), 0600), 0);
         },
         0, S_IFREG},
    };
    for (const Case& c : kCases) {
        SchedulerEnv env;
        ASSERT_EQ(::mkdir(env.DataRoot().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((env.DataRoot() + "/Veltran").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(env.DataDir().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((env.DataDir() + "/lockdata").c_str(), 0755), 0);
        const std::string path = env.DataDir() + "/lockdata/crontab.lock";
        c.make(env, path);
        flockhelper lock(path);
        EXPECT_EQ(lock.LockExclusive(true), c.answer) << c.name;
        EXPECT_EQ(ModeOf(path) & S_IFMT, c.lock_mode) << c.name;
        EXPECT_EQ(ModeOf(env.DataDir() + "/lockdata") & S_IFMT, static_cast<mode_t>(S_IFDIR))
            << c.name;
        if (ModeOf(env.temp().Join("target")) != 0) {
            EXPECT_EQ(test_support::ReadFileOrDie(env.temp().Join("target")), "untouched");
        }
        if (ModeOf(env.temp().Join("elsewhere")) != 0) {
            EXPECT_EQ(ModeOf(env.temp().Join("elsewhere/crontab.lock")), 0u) << c.name;
        }
    }
}

TEST(FlockHelperTest, FailsOnAFileAboveTheDataFolderAndLeavesIt) {
    SchedulerEnv env;
    ASSERT_EQ(::mkdir(env.DataRoot().c_str(), 0755), 0);
    const std::string blocker = env.DataRoot() + "/Veltran";
    env.temp().WriteFile("var-lib/Veltran", "not a folder");
    flockhelper lock(env.DataDir() + "/lockdata/crontab.lock");
    EXPECT_EQ(lock.LockExclusive(true), ENOTDIR);
    EXPECT_EQ(lock.GetDescriptor(), -1);
    EXPECT_EQ(test_support::ReadFileOrDie(blocker), "not a folder");
    // Outside the data folder a link at the path is not followed, and stays.
    const std::string outside = env.temp().Join("outside.lock");
    ASSERT_EQ(::symlink(env.temp().Join("nowhere").c_str(), outside.c_str()), 0);
    flockhelper other(outside);
    EXPECT_EQ(other.LockExclusive(true), ELOOP);
    EXPECT_EQ(ModeOf(outside) & S_IFMT, static_cast<mode_t>(S_IFLNK));
    // A path that climbs out of the data folder again is not the scheduler's below it.
    ASSERT_EQ(::unlink(blocker.c_str()), 0);
    env.temp().WriteFile("var-lib/kept", "not a folder");
    flockhelper climbing(env.DataDir() + "/lockdata/../../../kept/crontab.lock");
    EXPECT_EQ(climbing.LockExclusive(true), ENOTDIR);
    EXPECT_EQ(test_support::ReadFileOrDie(env.DataRoot() + "/kept"), "not a folder");
}

}  // namespace
