/*
 * Opens each scheduler folder by its enum value and compares the resulting path with the layout
 * expected below the test's data folder. It also checks that opening creates nothing on disk, and
 * that the default data folder is used once the test root is gone.
 */
#include "schedule/linux/lib/scheduler_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/schedule/linux/lib/scheduler_env.h"

namespace {

TEST(SchedulerDirsTest, PlacesEveryFolderBelowTheDataFolder) {
    scheduler_test::SchedulerEnv env;
    struct Case {
        SchedulerDir dir;
        std::string path;
    };
    // All rows get the same user and task numbers, but only the user and task folders use them.
    // 4294967295 shows that the task number is written unsigned.
    const Case kCases[] = {
        {SchedulerDir::kTasks, "tasks/"},
        {SchedulerDir::kUserTasks, "tasks/user1001/"},
        {SchedulerDir::kTask, "tasks/user1001/4294967295/"},
        {SchedulerDir::kLogs, "logs/"},
        {SchedulerDir::kWaitData, "waitdata/"},
        {SchedulerDir::kWaitCommon, "waitdata/waitcmn/"},
        {SchedulerDir::kWaitTask, "waitdata/waittask/"},
        {SchedulerDir::kMutexes, "waitdata/mutexes/"},
        {SchedulerDir::kServers, "waitdata/servers/"},
        {SchedulerDir::kPostponeRuns, "waitdata/postpone_runs/"},
        {SchedulerDir::kLockData, "lockdata/"},
    };
    for (const Case& c : kCases) {
        std::unique_ptr<rio_dir> dir = OpenSchedulerSubdir(c.dir, 1001, 4294967295u);
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(SchedulerDirPath(*dir), env.DataDir() + "/" + c.path);
    }
    struct stat st;
    // The root itself must be absent, which covers all folders opened above.
    EXPECT_NE(::stat(env.DataRoot().c_str(), &st), 0);  // opening made nothing

    SchedulerDetail::SetDataRootForTesting("");
    std::unique_ptr<rio_dir> data = OpenSchedulerDataDir();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(SchedulerDirPath(*data), "/var/lib/Veltran/Scheduler/");
}

}  // namespace
