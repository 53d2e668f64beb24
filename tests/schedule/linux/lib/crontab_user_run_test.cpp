// The user object's runs with Debian's real `crontab` over a spool in a throw-away root: the
// wrapper's entry for task 0, the tasks that a finished task starts, and the retries of a failed
// run, each with its lines in the crontab. Commands are real; the wrapper that startup runs
// start is a fake that logs its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule/linux/lib/cron_schedule.h"
#include "schedule/linux/lib/crontab_image.h"
#include "schedule/linux/lib/crontab_program.h"
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/wrapper_command.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_fixtures.h"
#include "tests/schedule/linux/lib/task_objects.h"
#include "tests/support/throwaway_root.h"

namespace {

using Lines = std::vector<std::string>;
using scheduler_test::ShellTask;
using scheduler_test::TaskRecord;

// The expected crontab lines and the fake share this path, so a line that names another program
// fails the comparison.
constexpr char kWrapper[] = "/usr/lib/Veltran/Schedule/schedwrapper";
// Criteria bits of a dependent task: in the cases below, exit code 0 meets the first, exit code 3
// the second, and either one meets the third.
constexpr uint32_t kSucceeded = 1, kFailed = 2, kAnyhow = 4;

class UserRunRootTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_THROWAWAY_ROOT();
        // 06:07:08 UTC.
        SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(); });
        // A fresh spool, with the sticky mode that Debian gives this directory, keeps lines from
        // elsewhere out of the sections compared below.
        root_.Tmpfs("/var/spool/cron/crontabs", 01730);
        root_.AddFake(kWrapper, "exit 0");
    }

    // Reads the installed crontab back, so the tests compare what cron would see and not what the
    // scheduler meant to write.
    static Lines Section() {
        std::string text, command;
        EXPECT_EQ(ReadCrontab("root", text, command), 0u);
        return ReadCrontabImage(text).section;
    }

    // `times` holds the five cron fields. Line("17 6 * * *", 8, "retry") ends in "-m retry -i 8"
    // and the newline that section lines keep.
    static std::string Line(const std::string& times, uint32_t task_id, const std::string& mode) {
        return times + " " + kWrapper + " -m " + mode + " -i " + std::to_string(task_id) + "\n";
    }

    // Uid 0 here has to match the crontab_user(0, "root") of the tests, or the user object would
    // look for its tasks elsewhere.
    void Store(const task_file_record& record) const {
        scheduler_test::StoreTask(env_, 0, record);
        scheduler_test::StoreInternalData(env_, 0, record.Id, 0, 0);
    }

    // A failed ASSERT leaves just this helper: the test is marked as failed but carries on with
    // the value unset.
    static void SetText(const char* name, uint32_t id, const std::string& text) {
        ASSERT_EQ(WriteTaskValueFile(name, 0, id, text.data(), text.size()), 0u) << name;
    }
    static void SetNumber(const char* name, uint32_t id, uint32_t value) {
        ASSERT_EQ(WriteTaskValueUInt32(name, 0, id, value), 0u) << name;
    }
    // Starts from a value that no test expects, so a read that leaves it untouched cannot pass for
    // a stored 0.
    static uint32_t Number(const char* name, uint32_t id) {
        uint32_t value = 0xFFFFFFFF;
        EXPECT_EQ(ReadTaskValueUInt32(name, 0, id, value, 0), 0u) << name;
        return value;
    }

    scheduler_test::SchedulerEnv env_;
    // The expected lines hold literal hours and minutes, so the zone has to be UTC whatever the
    // host uses.
    scheduler_test::ScopedZone zone_{scheduler_test::kUtc};
    test_support::ThrowawayRoot root_;
};

// Task 0 stands for no stored task. The single logged call shows that cron and run modes start
// nothing, and that startup mode passes over task 2, which lacks the startup flag.
TEST_F(UserRunRootTest, AnswersTaskZeroAtOnceAndRunsTheStartupTasksInStartupMode) {
    root_.Run([&] {
        Store(TaskRecord(1, kTaskEnabled | kTaskStartup));
        Store(TaskRecord(2, kTaskEnabled));
        crontab_user user(0, "root");
        EXPECT_EQ(user.ExecuteFromWrapper(0, kModeCron, ""), 0u);
        EXPECT_EQ(user.ExecuteFromWrapper(0, kModeRun, ""), 0u);
        EXPECT_EQ(user.ExecuteFromWrapper(0, kModeStartup, ""), 0u);
    });
    EXPECT_EQ(root_.FakeCalls(kWrapper),
              (std::vector<Lines>{{kWrapper, "-m", "startup", "-i", "1"}}));
}

TEST_F(UserRunRootTest, SchedulesTheTasksThatAFinishedTaskStarts) {
    root_.Run([&] {
        // The loop below changes this local record without storing it again: exit code and flags
        // reach TaskFinishedNotify through its argument.
        task_file_record finished = ShellTask(1, "-c 'exit 0'");
        scheduler_test::CopyText(finished.Task.Guid, u"G1");
        Store(finished);
        SetText("PolicyGuid", 1, "P1");
        // Stores a task that waits for `trigger`, which is compared with the finished task's Guid
        // when `policy` is 0 and with its PolicyGuid when it is 1.
        const auto dependent = [&](uint32_t id, uint32_t flags_ex, const std::string& trigger,
                                   uint32_t criteria, uint32_t policy) {
            task_file_record task = ShellTask(id, "-c 'exit 0'");
            task.Task.FlagsEx = flags_ex;
            Store(task);
            SetText("TaskFinishedOrPolicyGuid", id, trigger);
            SetNumber("TaskFinishedCriteria", id, criteria);
            SetNumber("IsPolicyFlag", id, policy);
            // Gives each id a minute of its own: id 2 waits 180 seconds, so 06:07:08 becomes
            // 06:10:08 and its line says "10 6".
            SetNumber("TaskFinishedSecondsInterval", id, 60 + 60 * id);
        };
        dependent(2, kTaskExDependent, "G1", kAnyhow, 0);     // at 06:10
        dependent(3, kTaskExDependent, "G1", kSucceeded, 0);  // at 06:11
        dependent(4, kTaskExDependent, "G1", kFailed, 0);     // at 06:12
        dependent(5, kTaskExDependent, "P1", 0, 1);           // its policy's, at 06:13
        dependent(6, 0, "G1", kAnyhow, 0);                    // depends on nothing
        dependent(7, kTaskExDependent, "G2", kAnyhow, 0);     // on another task
        // Indexed by task id; the two empty entries stand in for ids 0 and 1.
        const Lines at = {"",
                          "",
                          Line("10 6 * * *", 2, "run"),
                          Line("11 6 * * *", 3, "run"),
                          Line("12 6 * * *", 4, "run"),
                          Line("13 6 * * *", 5, "run")};
        struct Case {
            uint32_t exit_code;
            uint32_t flags_ex;
            Lines section;
        };
        // Task 5 has criteria 0 and still follows exit code 0, but neither exit code 3 nor a
        // finished task that carries kTaskExNoPolicyTrigger.
        const Case kCases[] = {
            {0, 0, {at[2], at[3], at[5]}},
            {3, 0, {at[2], at[4]}},
            {0, kTaskExNoPolicyTrigger, {at[2], at[3]}},
        };
        crontab_user user(0, "root");
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << "exit " << c.exit_code << ", " << c.flags_ex);
            finished.Task.ReadOnly.Last.ExitCode = c.exit_code;
            finished.Task.FlagsEx = c.flags_ex;
            user.TaskFinishedNotify(finished);
            EXPECT_EQ(Section(), c.section);
            // Clears the section for the next case. Cancelling an id that has no line, such as 6,
            // must also return 0.
            for (uint32_t id = 2; id <= 7; ++id) EXPECT_EQ(CancelSchedule("root", id), 0u);
        }

        // A dependent task's one-time line goes when it runs.
        user.TaskFinishedNotify(finished);
        // `finished` still holds the last case, so the notify above wrote lines for tasks 2 and 3,
        // and running 2 leaves the line of 3.
        EXPECT_EQ(user.ExecuteFromWrapper(2, kModeRun, ""), 0u);
        EXPECT_EQ(Section(), (Lines{at[3]}));
    });
}

TEST_F(UserRunRootTest, SchedulesARetryOfAFailedRunUntilARunSucceeds) {
    root_.Run([&] {
        task_file_record task = ShellTask(8, "-c 'exit 3'");
        task.Task.FlagsEx = kTaskExRetryFailed;
        Store(task);
        SetNumber("TaskFailedRetriesMax", 8, 2);
        SetNumber("TaskFailedSecondsInterval", 8, 600);
        crontab_user user(0, "root");
        // Returns 0 although the command exits with 3: a failed command is not an error of the
        // call. The retry is due 600 seconds after 06:07:08, hence "17 6".
        EXPECT_EQ(user.ExecuteFromWrapper(8, kModeRun, ""), 0u);
        EXPECT_EQ(Section(), Lines{Line("17 6 * * *", 8, "retry")});
        // The two counters differ after the first failure: the value file holds the full maximum
        // of 2, the task record already one less.
        EXPECT_EQ(Number("TaskFailedRetriesLeft", 8), 2u) << "the first failure of the run";
        EXPECT_EQ(+scheduler_test::StoredTask(env_, 0, 8).Task.ReadOnly.TaskFailedRetriesLeft, 1u);

        // Storing the local copy replaces the record that the first run updated, so the exit code
        // checked at the end comes from the retry.
        scheduler_test::CopyText(task.Task.ExecCmd, u"-c 'exit 0'");
        Store(task);
        EXPECT_EQ(user.ExecuteFromWrapper(8, kModeRetry, ""), 0u);
        EXPECT_EQ(Section(), Lines{});
        EXPECT_EQ(Number("TaskFailedRetriesLeft", 8), 0u);
        EXPECT_EQ(+scheduler_test::StoredTask(env_, 0, 8).Task.ReadOnly.Last.ExitCode, 0u);
    });
}

}  // namespace
