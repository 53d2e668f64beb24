// The end of a run in the scheduler's own process: the retries of a failed run, counted in the
// task's values, and the completion of a postponed run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/task_value_file.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_objects.h"
#include "tests/support/fake_programs.h"

namespace {

using scheduler_test::ShellTask;
using scheduler_test::Stamp;
using scheduler_test::UserName;

// The tests run as the current user, whose uid keys the stored tasks and their values.
const uint32_t kUid = ::getuid();

class TaskCompletionTest : public testing::Test {
protected:
    // The spaces put around the arguments let " -l " match only as a word of its own. Listing then
    // succeeds with no output; any other use of the program exits with 1.
    TaskCompletionTest() {
        // Cancelling a retry reads the user's crontab; this one is empty.
        SchedulerDetail::SetCrontabProgramForTesting(
            bin_.Add("crontab", "case \" $* \" in *\" -l \"*) exit 0 ;; esac; exit 1"));
    }
    ~TaskCompletionTest() override { SchedulerDetail::SetCrontabProgramForTesting(""); }

    uint32_t Value(const char* name, uint32_t id) const {
        // Starts at a value that no case expects, so a read that leaves it untouched cannot pass
        // for a stored 0.
        uint32_t value = 0xFFFFFFFF;
        EXPECT_EQ(ReadTaskValueUInt32(name, kUid, id, value, 0), 0u) << name;
        return value;
    }

    // Declared before bin_, whose folder lies in this environment's temporary directory: members
    // are built in this order.
    scheduler_test::SchedulerEnv env_;
    test_support::FakeProgramFolder bin_{env_.temp().Join("bin")};
    crontab_user user_{static_cast<int32_t>(kUid), UserName()};
};

TEST_F(TaskCompletionTest, RetriesAFailedRunWhileRetriesAreLeft) {
    struct Case {
        uint32_t exit_code;
        uint32_t used;  // "TaskFailedRetriesLeft" before the call
        bool retried;
        uint32_t used_after;
        uint32_t left_after;  // the task file's TaskFailedRetriesLeft
    };
    // Up to two retries: the value counts the failed runs so far, one more than the retries.
    const Case kCases[] = {
        {3, 0, true, 1, 2},  {3, 1, true, 2, 1},  {3, 2, true, 3, 0},
        {3, 3, false, 0, 0}, {0, 2, false, 0, 0}, {2, 1, false, 0, 0},  // 0, 2 and 8 succeed
        {8, 1, false, 0, 0},
    };
    // Each case gets a task id of its own, so neither values nor task files carry over.
    uint32_t id = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "exit " << c.exit_code << ", used " << c.used);
        task_file_record record = ShellTask(++id, "-c 'exit 0'");
        // 9 is not an expected result in any case, so the check of the task file proves that the
        // call wrote the field, also where it wrote 0.
        record.Task.ReadOnly.TaskFailedRetriesLeft = 9;
        scheduler_test::StoreTask(env_, kUid, record);
        ASSERT_EQ(WriteTaskValueUInt32("TaskFailedRetriesMax", kUid, id, 2), 0u);
        ASSERT_EQ(WriteTaskValueUInt32("TaskFailedRetriesLeft", kUid, id, c.used), 0u);
        ASSERT_EQ(WriteTaskValueUInt32("TaskFailedSecondsInterval", kUid, id, 600), 0u);
        crontab_task task(id, &user_, &record, nullptr);
        // With a maximum of 2, a first failure raises the count from 0 to 1 and leaves 2 retries;
        // the third raises it to 3 and leaves 0. A failure that finds 3 is not retried and resets
        // the count to 0, as does a success.
        EXPECT_EQ(task.RetryFailedTask(c.exit_code), c.retried);
        EXPECT_EQ(Value("TaskFailedRetriesLeft", id), c.used_after);
        // The same name has two meanings: the task's value counts failed runs upwards, while the
        // field in the task file counts the remaining retries downwards.
        EXPECT_EQ(+scheduler_test::StoredTask(env_, kUid, id).Task.ReadOnly.TaskFailedRetriesLeft,
                  c.left_after);
    }
}

TEST_F(TaskCompletionTest, CountsRetriesIntoTheTaskFileAsANewRunLeftIt) {
    // This copy plays the ended run's view of the task: it knows nothing of the state and process
    // id that the next run stores below.
    task_file_record ended = ShellTask(1, "-c 'exit 0'");
    ASSERT_EQ(WriteTaskValueUInt32("TaskFailedRetriesMax", kUid, 1, 2), 0u);
    // Since the run ended, the next one has started (this process stands for its wrapper).
    task_file_record next = ended;
    next.Task.ReadOnly.State = kTaskRunning;
    next.Task.ReadOnly.ProcessId = 4242;
    scheduler_test::StoreTask(env_, kUid, next);
    scheduler_test::StoreInternalData(env_, kUid, 1, static_cast<uint32_t>(::getpid()), 4242);
    crontab_task task(1, &user_, &ended, nullptr);
    // The count has to go into the task as it is on disk now. Writing the older copy back whole
    // would lose the running state and process id 4242 of the new run.
    EXPECT_TRUE(task.RetryFailedTask(3));
    const task_run_state stored = scheduler_test::StoredTask(env_, kUid, 1).Task.ReadOnly;
    EXPECT_EQ(+stored.State, kTaskRunning);
    EXPECT_EQ(+stored.ProcessId, 4242u);
    EXPECT_EQ(+stored.TaskFailedRetriesLeft, 2u);
}

TEST_F(TaskCompletionTest, CompletesOnlyARunThatWasPostponed) {
    task_file_record running = ShellTask(1, "-c 'exit 0'");
    running.Task.ReadOnly.State = kTaskRunning;
    scheduler_test::StoreTask(env_, kUid, running);
    crontab_task first(1, &user_, &running, nullptr);
    // A running task is refused with 15006, and its stored state stays untouched.
    EXPECT_EQ(first.CompletePostponedTask(0), 15006u);
    EXPECT_EQ(+scheduler_test::StoredTask(env_, kUid, 1).Task.ReadOnly.State, kTaskRunning);

    task_file_record postponed = ShellTask(2, "-c 'exit 0'");
    postponed.Task.ReadOnly.State = kTaskPostponed;
    postponed.Task.ReadOnly.Last.Run = Stamp(2024, 3, 5, 6, 0);
    // The old exit code differs from the 0 passed below, so the check can tell that the completion
    // replaced it.
    postponed.Task.ReadOnly.Last.ExitCode = 1;
    scheduler_test::StoreTask(env_, kUid, postponed);
    // The exit time comes from the clock, so it is fixed before the completion; the day checked
    // below is that of the fixed time.
    SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(); });
    crontab_task second(2, &user_, &postponed, nullptr);
    EXPECT_EQ(second.CompletePostponedTask(0), 0u);
    const task_run_state stored = scheduler_test::StoredTask(env_, kUid, 2).Task.ReadOnly;
    EXPECT_EQ(+stored.State, kTaskIdle);
    EXPECT_EQ(+stored.Last.ExitCode, 0u);
    EXPECT_EQ(+stored.Last.Exit.Date.Day, 5);
    // A run completed with 0 counts as successful, so the whole Last entry, start time included,
    // is copied to PreviousSuccessful. The comparison is by bytes and covers every field.
    EXPECT_EQ(std::memcmp(&stored.PreviousSuccessful, &stored.Last, sizeof stored.Last), 0);
}

}  // namespace
