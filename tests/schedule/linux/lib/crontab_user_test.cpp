/*
 * Checks crontab_user against task folders on disk, first as uid 1000 without any crontab, then as
 * root with one. Tests put records there with StoreTask or let CreateTask do it, and judge the
 * outcome by return codes, by records read back, by the crontab section and by the calls that the
 * fake wrapper logged. The environment object comes before the user object in each test, since the
 * folders are looked up under its data directory. In the root tests the work happens inside
 * root_.Run, and the wrapper's log is read after it.
 */
#include "schedule/linux/lib/crontab_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "schedule/linux/lib/crontab_client.h"
#include "schedule/linux/lib/crontab_image.h"
#include "schedule/linux/lib/crontab_program.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_fixtures.h"
#include "tests/schedule/linux/lib/task_objects.h"
#include "tests/support/fake_programs.h"
#include "tests/support/throwaway_root.h"

namespace {

using scheduler_test::Exists;
using Lines = std::vector<std::string>;
using scheduler_test::ForkedProcess;
using scheduler_test::SchedulerEnv;
using scheduler_test::TaskRecord;

constexpr int32_t kUid = 1000;
constexpr char kWrapper[] = "/usr/lib/Veltran/Schedule/schedwrapper";

// Free ids count from 1, so {0, 1, 3} gives 2 and an empty set gives 1. The folder scan and the
// step to the next id are checked on the same directory.
TEST(CrontabUserTest, FindsTheTaskIdsAndTheSmallestFreeOne) {
    SchedulerEnv env;
    crontab_user user(kUid, "tester");
    struct Case {
        std::set<uint32_t> ids;
        uint32_t free;
    };
    for (const Case& c : {Case{{1, 2, 4}, 3}, Case{{}, 1}, Case{{2}, 1}, Case{{0, 1, 3}, 2}}) {
        EXPECT_EQ(user.GetFreeTaskId(c.ids), c.free);
    }

    const std::string tasks = env.DataDir() + "/tasks/user1000";
    // The stale 99 shows that the scan empties the set before it fills it, even when the directory
    // did not exist.
    std::set<uint32_t> ids{99};
    EXPECT_EQ(user.DirGetTasksSet(ids), 0u);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(Exists(tasks)) << "made when it cannot be read";
    for (const char* name : {"7", "12abc", "xyz"})
        ASSERT_EQ(::mkdir((tasks + "/" + name).c_str(), 0755), 0);
    EXPECT_EQ(user.DirGetTasksSet(ids), 0u);
    // Leading digits are enough for an id: "12abc" counts as 12, while "xyz" has none and is left
    // out.
    EXPECT_EQ(ids, (std::set<uint32_t>{7, 12}));
    // Returns the smallest id above the argument. 0 both starts the walk and reports its end,
    // which works because task ids begin at 1.
    EXPECT_EQ(user.DirNextTaskId(0), 7u);
    EXPECT_EQ(user.DirNextTaskId(7), 12u);
    EXPECT_EQ(user.DirNextTaskId(12), 0u);
}

// ReadNextTask uses the record's Id as its cursor: it looks for the next higher id and overwrites
// the record with what it loads. Here the cursor goes from 0 to 9 to 20, and the call after that
// returns 15000.
TEST(CrontabUserTest, WalksTheTasksInIdOrderPassingOverOnesThatCannotBeLoaded) {
    SchedulerEnv env;
    crontab_user user(kUid, "tester");
    scheduler_test::StoreTask(env, kUid, TaskRecord(9, kTaskEnabled | kTaskStartup));
    // The folder has to exist first, because an ofstream creates the file but not its directory.
    ASSERT_EQ(::system(("mkdir -p " + scheduler_test::TaskDir(env, kUid, 3)).c_str()), 0);
    std::ofstream(scheduler_test::TaskFile(env, kUid, 3)) << "<Root><Version";  // damaged
    // A file whose own id disagrees with its folder's: the walk goes by the folder.
    task_file_record odd = TaskRecord(15, kTaskEnabled);
    scheduler_test::StoreTask(env, kUid, odd);
    // The folder moves first, so the second rename finds 15.tsk under folder 20. The content still
    // says 15, and the walk must report 20.
    ASSERT_EQ(::rename(scheduler_test::TaskDir(env, kUid, 15).c_str(),
                       scheduler_test::TaskDir(env, kUid, 20).c_str()),
              0);
    ASSERT_EQ(::rename((scheduler_test::TaskDir(env, kUid, 20) + "/15.tsk").c_str(),
                       scheduler_test::TaskFile(env, kUid, 20).c_str()),
              0);

    task_file_record record = TaskRecord(0, 0);
    ASSERT_EQ(user.ReadNextTask(record), 0u);
    // Task 3 comes first in id order but its file does not parse, so the walk goes on to 9 instead
    // of returning an error.
    EXPECT_EQ(+record.Id, 9u);
    EXPECT_EQ(+record.Task.Flags, kTaskEnabled | kTaskStartup);
    ASSERT_EQ(user.ReadNextTask(record), 0u);
    EXPECT_EQ(+record.Id, 20u);
    EXPECT_EQ(user.ReadNextTask(record), 15000u);
}

// The query's Id carries the process id in and the task id out: 4242 goes in, 4 comes back.
TEST(CrontabUserTest, FindsTheEnabledTaskThatRunsAProcess) {
    SchedulerEnv env;
    crontab_user user(kUid, "tester");
    // Shares its process id with task 4 and has the lower id, so a search that ignored the enabled
    // flag would answer 2.
    task_file_record disabled = TaskRecord(2, 0);
    disabled.Task.ReadOnly.ProcessId = 4242;
    task_file_record enabled = TaskRecord(4, kTaskEnabled);
    enabled.Task.ReadOnly.ProcessId = 4242;
    // A value that the query does not hold, to prove that the whole record is filled in and not
    // just its id.
    enabled.Task.InternalUser = 77;
    task_file_record other = TaskRecord(6, kTaskEnabled);
    other.Task.ReadOnly.ProcessId = 5555;
    for (const task_file_record& r : {disabled, enabled, other})
        scheduler_test::StoreTask(env, kUid, r);

    task_file_record query = TaskRecord(4242, 0);
    EXPECT_EQ(user.FindTaskByProcessId(query), 0u);
    EXPECT_EQ(+query.Id, 4u);
    EXPECT_EQ(+query.Task.InternalUser, 77u);
    task_file_record none = TaskRecord(99, 0);
    EXPECT_EQ(user.FindTaskByProcessId(none), 15000u);
}

TEST(CrontabUserTest, AnswersTheSlotsThatItDoesNotOffer) {
    SchedulerEnv env;
    env.EnableLog();
    crontab_user user(kUid, "tester");
    task_file_record record = TaskRecord(5, kTaskEnabled);
    EXPECT_EQ(user.CheckAccountId(record), 0u);
    EXPECT_EQ(user.CheckAccountTp(record), 0u);
    EXPECT_NE(env.LogText().find("User:CheckAccountTp:Is not implemented!"), std::string::npos);
    // A session id that is not the scheduler's own is refused before anything is touched.
    for (const char* session : {"1_2_3/../../x", "1_2_3;reboot", "x"})
        EXPECT_EQ(user.ExecuteFromWrapper(5, 1, session), 87u) << session;
    // DirGetTasksSet would have made this directory, so its absence shows that the refusal came
    // before any look at the tasks.
    EXPECT_FALSE(Exists(env.DataDir() + "/tasks"));
    EXPECT_EQ(user.ExecuteFromWrapper(5, 1, "1_2_3"), 50u);
    EXPECT_EQ(user.RunTask(false, record), 50u);
}

TEST(CrontabUserTest, NamesPipesAndLogLinesWithTheProcessOfItsInterface) {
    SchedulerEnv env;
    env.EnableLog();
    ForkedProcess child([&] {
        // The client below is given no user name, yet its log line is expected to say "tester":
        // creating the user object first supplies it.
        crontab_user user(kUid, "tester");
        std::string pipe;
        crontab_client client(1);
        client.CheckServer();
        // The exit code tells the failures apart: 1 when the pipe could not be made, 2 when its
        // name lacks this child's process id.
        if (client.CreateClientFifo(pipe) != 0) return 1;
        return pipe == env.DataDir() + "/waitdata/servers/1/client.fifo." +
                           std::to_string(::getpid())
                   ? 0
                   : 2;
    });
    // Waiting first makes sure that the child has written its log lines before they are searched.
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_NE(env.LogText().find(" tester(" + std::to_string(child.pid()) + ")(0): Client:"),
              std::string::npos)
        << env.LogText();
}

// Tasks and their crontab lines, with Debian's real `crontab` over a spool in a throw-away root,
// and the startup and shutdown runs through a fake wrapper that logs its arguments.
class CrontabUserRootTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_THROWAWAY_ROOT();
        SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(); });
        root_.Tmpfs("/var/spool/cron/crontabs", 01730);
        // Exits with 0 unless WRAPPER_STATUS is set, so a test can make the wrapper's runs fail
        // from some point on without replacing the fake.
        root_.AddFake(kWrapper, "exit ${WRAPPER_STATUS:-0}");
    }

    static Lines Section() {
        std::string text, command;
        EXPECT_EQ(ReadCrontab("root", text, command), 0u);
        return ReadCrontabImage(text).section;
    }

    // The mode is fixed, since the lines that CreateTask writes start the wrapper in cron mode.
    static std::string Line(const std::string& times, uint32_t task_id) {
        return times + " " + kWrapper + " -m cron -i " + std::to_string(task_id) + "\n";
    }

    SchedulerEnv env_;
    scheduler_test::ScopedZone zone_{scheduler_test::kUtc};
    test_support::ThrowawayRoot root_;
};

TEST_F(CrontabUserRootTest, KeepsTheCrontabInStepWithTheTasks) {
    root_.Run([&] {
        std::vector<std::string> commands;
        // Collects the commands that the scheduler runs, to show that a task without a time never
        // reaches for crontab.
        SchedulerDetail::SetCommandObserverForTesting(
            [&](const std::string& command) { commands.push_back(command); });
        crontab_user user(0, "root");

        // Id 0 asks for a new task, and CreateTask writes the id it chose back into the record.
        // Later calls with the same record therefore update that task.
        task_file_record untimed = TaskRecord(0, kTaskEnabled);
        ASSERT_EQ(user.CreateTask(untimed), 0u);
        EXPECT_EQ(+untimed.Id, 1u);
        // The message is evaluated only on failure, when the list has an element, so front() is
        // never called on an empty vector.
        EXPECT_TRUE(commands.empty()) << commands.front();

        task_file_record timed = TaskRecord(0, kTaskEnabled | kTaskTime);
        timed.Task.Type = kTriggerDaily;
        timed.Task.Time = scheduler_test::TimeOfDay(8, 30);
        ASSERT_EQ(user.CreateTask(timed), 0u);
        EXPECT_EQ(+timed.Id, 2u);
        EXPECT_EQ(Section(), Lines{Line("30 8 * * *", 2)});
        EXPECT_EQ(+scheduler_test::StoredTask(env_, 0, 2).Task.Time.Minute, 30);

        timed.Task.Time = scheduler_test::TimeOfDay(9, 15);
        ASSERT_EQ(user.CreateTask(timed), 0u);
        EXPECT_EQ(Section(), Lines{Line("15 9 * * *", 2)});
        untimed.Task.Flags |= kTaskTime;
        untimed.Task.Time = scheduler_test::TimeOfDay(23, 0);
        ASSERT_EQ(user.CreateTask(untimed), 0u);
        // Lines stand in id order: task 1 gets its line after task 2 but is placed before it.
        EXPECT_EQ(Section(), (Lines{Line("0 23 * * *", 1), Line("15 9 * * *", 2)}));

        // Dropping the flag has to take away the old line while the task itself stays stored.
        timed.Task.Flags = kTaskEnabled;  // an update without TIME
        ASSERT_EQ(user.CreateTask(timed), 0u);
        EXPECT_EQ(Section(), Lines{Line("0 23 * * *", 1)});
        EXPECT_EQ(+scheduler_test::StoredTask(env_, 0, 2).Task.Flags, kTaskEnabled);

        task_file_record first = TaskRecord(1, 0);
        ASSERT_EQ(user.GetTaskInfo(first), 0u);
        ASSERT_EQ(user.DeleteTask(first), 0u);
        EXPECT_EQ(Section(), Lines{});
        EXPECT_FALSE(Exists(scheduler_test::TaskDir(env_, 0, 1)));
        // Task 2 has no line any more, and deleting it must still succeed. The second attempt
        // finds no task and returns 15000.
        task_file_record second = TaskRecord(2, 0);
        ASSERT_EQ(user.DeleteTask(second), 0u);
        EXPECT_EQ(user.DeleteTask(second), 15000u);

        // A TIME task without a start still is a task; it gets no line.
        task_file_record never = TaskRecord(0, kTaskTime);
        EXPECT_EQ(user.CreateTask(never), 0u);
        // Both folders are gone by now, so the smallest free id is 1 again.
        EXPECT_EQ(+never.Id, 1u);
        EXPECT_EQ(Section(), Lines{});
    });
}

// Covers which tasks are started at startup and at shutdown, in which mode, and that one failing
// start does not keep the rest from being started.
TEST_F(CrontabUserRootTest, RunsTheStartupAndShutdownTasks) {
    root_.Run([&] {
        crontab_user user(0, "root");
        // Only builds a record; nothing reaches the disk before the loop below, after the times
        // are filled in.
        const auto store = [&](uint32_t id, uint32_t flags, uint32_t later = 0) {
            task_file_record record = TaskRecord(id, flags);
            record.Task.FlagsLater = later;
            record.Task.Type = kTriggerDaily;
            return record;
        };
        std::vector<task_file_record> tasks = {
            store(1, kTaskEnabled | kTaskStartup),
            store(2, kTaskEnabled | kTaskShutdown),
            store(3, kTaskStartup),  // disabled
            store(4, kTaskEnabled | kTaskOrLater | kTaskStartup),
            store(5, kTaskEnabled | kTaskOrLater | kTaskTime),  // a start missed at 06:00
            store(6, kTaskEnabled | kTaskOrLater | kTaskTime),  // its start at 23:00 is to come
            store(7, kTaskEnabled | kTaskStartup, 0x2),
        };
        // Indexes run one behind the ids, so tasks[4] is task 5. Its daily 06:00 start has passed
        // since its last change, so startup makes up for it in run mode.
        tasks[4].Task.Time = scheduler_test::TimeOfDay(6, 0);
        tasks[4].Task.ReadOnly.LastChanged = scheduler_test::Stamp(2024, 3, 1, 12, 0);
        tasks[5].Task.Time = scheduler_test::TimeOfDay(23, 0);
        // Last changed at 06:00, so the first 23:00 start after that is still ahead and startup
        // leaves task 6 alone.
        tasks[5].Task.ReadOnly.LastChanged = scheduler_test::Stamp(2024, 3, 5, 6, 0);
        for (const task_file_record& task : tasks) scheduler_test::StoreTask(env_, 0, task);

        // 4 selects the startup tasks and 5 the shutdown tasks; 6 is refused with 87 and adds no
        // call to the log.
        EXPECT_EQ(user.ExecuteStartupShutdown(4), 0u);
        EXPECT_EQ(user.ExecuteStartupShutdown(5), 0u);
        EXPECT_EQ(user.ExecuteStartupShutdown(6), 87u);
        // From here on the fake exits with 1. The result becomes 127, yet the log gains the same
        // five shutdown calls as before.
        setenv("WRAPPER_STATUS", "1", 1);
        EXPECT_EQ(user.ExecuteStartupShutdown(5), 127u);
    });
    const auto call = [](const char* mode, const char* id) {
        return Lines{kWrapper, "-m", mode, "-i", id};
    };
    // Four startup calls, then two equal rounds of five for shutdown, each in id order. Task 7 is
    // in the shutdown rounds because of its FlagsLater value: task 1 has the same flags without it
    // and is not.
    EXPECT_EQ(
        root_.FakeCalls(kWrapper),
        (std::vector<Lines>{call("startup", "1"), call("startup", "4"), call("run", "5"),
                            call("startup", "7"), call("shutdown", "2"), call("shutdown", "4"),
                            call("shutdown", "5"), call("shutdown", "6"), call("shutdown", "7"),
                            call("shutdown", "2"), call("shutdown", "4"), call("shutdown", "5"),
                            call("shutdown", "6"), call("shutdown", "7")}));
}

}  // namespace
