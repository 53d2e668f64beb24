// Scheduling through the clock seam: start times checked for cron, the section's lines kept by
// Schedule, CancelSchedule and ModifySchedule with Debian's real `crontab` in a throw-away root,
// and the wrapper started directly (a fake at the wrapper's path that logs its arguments).
#include "schedule/linux/lib/cron_schedule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "schedule/linux/lib/cron_time.h"
#include "schedule/linux/lib/crontab_image.h"
#include "schedule/linux/lib/crontab_program.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/task_exit_code.h"
#include "schedule/linux/lib/wrapper_command.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_fixtures.h"
#include "tests/support/fake_programs.h"
#include "tests/support/throwaway_root.h"

namespace {

using Lines = std::vector<std::string>;
using scheduler_test::At;
using scheduler_test::ScopedZone;
using scheduler_test::Stamp;
using scheduler_test::TimeTask;

constexpr char kSpool[] = "/var/spool/cron/crontabs";
constexpr char kWrapper[] = "/usr/lib/Veltran/Schedule/schedwrapper";
// Tuesday 2024-03-05 07:07:08 in Central Europe.
constexpr time_t kNow = scheduler_test::kFixedSecond;

// `times` holds the five date fields without a closing space, which is added here, unlike the
// fields of a generated line.
std::string Line(const std::string& times, uint32_t task_id, const std::string& mode = "cron") {
    return times + " " + kWrapper + " -m " + mode + " -i " + std::to_string(task_id) + "\n";
}

TEST(CronTimeTest, WantsAStartAtLeastAMinuteAhead) {
    scheduler_test::SchedulerEnv env;
    SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(kNow); });
    struct Case {
        int64_t offset;
        uint32_t expected;
    };
    // The limit is exactly 60 seconds: 59 and 0 are too soon (15015), and -1 is already past
    // (15016). The fixed clock makes these offsets exact.
    for (const Case& c : {Case{60, 0u}, {3600, 0u}, {59, 15015u}, {0, 15015u}, {-1, 15016u}}) {
        SchedTime start;
        start.SetSeconds(kNow + c.offset);
        EXPECT_EQ(CheckValidCronTime(start), c.expected) << c.offset;
    }
    EXPECT_EQ(CheckValidCronTime(SchedTime()), 15014u);

    // CorrectTime moves the start to the task's next one after it, or after now.
    ScopedZone zone(scheduler_test::kCentralEurope);
    // The first call gets an unset start and so counts from now, 07:07:08, which gives 08:00
    // today. The second counts from that 08:00 and gives the next day.
    const task_parameters daily = TimeTask(kTriggerDaily, 8, 0);
    SchedTime start;
    EXPECT_EQ(CorrectTime(daily, start), 0u);
    EXPECT_EQ(scheduler_test::Text(start), "2024-03-05 08:00:00");
    EXPECT_EQ(CorrectTime(daily, start), 0u);
    EXPECT_EQ(scheduler_test::Text(start), "2024-03-06 08:00:00");
    // 07:08:00 is only 52 seconds after the fixed 07:07:08, so the start is found but is too soon
    // for cron.
    const task_parameters soon = TimeTask(kTriggerDaily, 7, 8);
    start = SchedTime();
    EXPECT_EQ(CorrectTime(soon, start), 15015u);
    task_parameters disabled = daily;
    // Replacing the flags drops kTaskEnabled, so the task has no next start at all and `start`
    // ends up unset.
    disabled.Flags = kTaskTime;
    EXPECT_EQ(CorrectTime(disabled, start), 15014u);
    EXPECT_FALSE(start.IsValid());
}

TEST(CronTimeTest, CountsOnlyZeroTwoAndEightAsSuccessfulExitCodes) {
    for (const uint32_t code : {0u, 2u, 8u}) EXPECT_FALSE(IsFailedExitCode(code)) << code;
    // The last code is -1 seen as an unsigned number; it counts as a failure like the others.
    for (const uint32_t code : {1u, 3u, 4u, 5u, 6u, 7u, 9u, 127u, 4294967295u})
        EXPECT_TRUE(IsFailedExitCode(code)) << code;
}

TEST(CronScheduleTest, ReportsACrontabThatCannotBeReadOrWritten) {
    scheduler_test::SchedulerEnv env;
    SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(kNow); });
    const task_parameters daily = TimeTask(kTriggerDaily, 8, 0);
    // The name with a space is refused with 87 by each of these calls, before the fake crontab is
    // put in place.
    EXPECT_EQ(Schedule("bad user", 5, daily), 87u);
    EXPECT_EQ(Schedule("bad user", 5, 1, 3600), 87u);
    EXPECT_EQ(CancelSchedule("bad user", 5), 87u);
    test_support::FakeProgramFolder bin(env.temp().Join("bin"));
    // The fake lists an empty crontab and fails each write. It still reads its input to the end,
    // so the writer sees the exit status and not a broken pipe.
    SchedulerDetail::SetCrontabProgramForTesting(
        bin.Add("crontab", "case \"$1\" in -l) exit 0 ;; -) cat > /dev/null; exit 1 ;; esac"));
    // Schedule and ModifySchedule each make one read and two writes, CancelSchedule one read,
    // which gives the 3 + 3 + 1 calls counted below.
    EXPECT_EQ(Schedule("root", 5, daily), 127u);
    EXPECT_EQ(ModifySchedule("root", 5, daily), 127u);
    EXPECT_EQ(CancelSchedule("root", 5), 0u) << "nothing to remove, nothing written";
    // Three reads; each failed write is tried once more as its crontab closes.
    EXPECT_EQ(bin.Calls("crontab").size(), 7u);
}

// Runs the scheduler against a private root with its own spool and a fake wrapper, under a fixed
// clock and zone. Tests call the scheduler and Section() inside root_.Run, so that they work on
// the crontab in that root, and may read the wrapper's logged calls afterwards from outside.
class CronScheduleRootTest : public testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_THROWAWAY_ROOT();
        SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(kNow); });
        root_.Tmpfs(kSpool, 01730);
        // The fake reads WRAPPER_STATUS each time it runs, so a test can set its exit status
        // later; without the variable it exits with 0.
        root_.AddFake(kWrapper, "exit ${WRAPPER_STATUS:-0}");
    }

    // The section of root's crontab.
    static Lines Section() {
        std::string text, command;
        EXPECT_EQ(ReadCrontab("root", text, command), 0u);
        return ReadCrontabImage(text).section;
    }

    // The fake wrapper's calls, once `count` of them have come (they run in the background).
    Lines::size_type WaitForWrapper(size_t count) const {
        // Polls every 10 ms, 500 times at most, so about five seconds. On a timeout the count that
        // is returned is simply too small, and the caller's comparison fails.
        for (int i = 0; i < 500 && root_.FakeCalls(kWrapper).size() < count; ++i) usleep(10000);
        return root_.FakeCalls(kWrapper).size();
    }

    scheduler_test::SchedulerEnv env_;
    ScopedZone zone_{scheduler_test::kCentralEurope};
    test_support::ThrowawayRoot root_;
};

TEST_F(CronScheduleRootTest, KeepsOneSortedLinePerTaskAndMode) {
    root_.Run([&] {
        std::string command;
        // A line of the user's own, outside the scheduler's section, which must outlive the
        // changes below.
        ASSERT_EQ(WriteCrontab("root", "0 1 * * * /bin/echo A\n", command), 0u);
        task_parameters daily = TimeTask(kTriggerDaily, 8, 0);
        task_parameters weekly = TimeTask(kTriggerWeekly, 7, 30);
        // Leaves out Sunday and Saturday, hence 1 to 5 in the weekly line.
        weekly.Extra[2] = 0x41;
        EXPECT_EQ(Schedule("root", 5, daily), 0u);
        EXPECT_EQ(Schedule("root", 3, weekly), 0u);
        EXPECT_EQ(Schedule("root", 5, 1, 3600), 0u);  // run in an hour: 08:07
        EXPECT_EQ(Schedule("root", 3, 8, 120), 0u);   // retry in two minutes: 07:09
        // The order is by task number and then by mode, not by time or by order of scheduling:
        // task 5 was scheduled first but follows task 3, and its 08:00 cron line precedes its
        // 08:07 run line.
        EXPECT_EQ(Section(), (Lines{Line("30 7 * * 1,2,3,4,5", 3), Line("9 7 * * *", 3, "retry"),
                                    Line("0 8 * * *", 5), Line("7 8 * * *", 5, "run")}));

        daily.Time = scheduler_test::TimeOfDay(9, 30);
        // Replaces only the cron line of task 5; its pending run line stays.
        EXPECT_EQ(ModifySchedule("root", 5, daily), 0u);
        task_parameters untimed = weekly;
        // Enabled but without kTaskTime, the task has no start. ModifySchedule then succeeds and
        // removes the task's lines, the retry line included.
        untimed.Flags = kTaskEnabled;
        EXPECT_EQ(ModifySchedule("root", 3, untimed), 0u);
        EXPECT_EQ(Section(), (Lines{Line("30 9 * * *", 5), Line("7 8 * * *", 5, "run")}));

        // With a mode, only that mode's line goes; the call without one further down clears
        // whatever the task has left.
        EXPECT_EQ(CancelSchedule("root", 5, 1), 0u);
        EXPECT_EQ(Section(), (Lines{Line("30 9 * * *", 5)}));
        // 13 is no known mode, so both calls answer 15017 and the section stays as it was.
        EXPECT_EQ(CancelSchedule("root", 5, 13), 15017u);
        EXPECT_EQ(Schedule("root", 5, 13, 3600), 15017u);
        EXPECT_EQ(CancelSchedule("root", 5), 0u);
        EXPECT_EQ(Section(), Lines{});
        std::string text;
        ASSERT_EQ(ReadCrontab("root", text, command), 0u);
        // rfind with position 0 tests for a prefix: the user's line must still come first.
        EXPECT_EQ(text.rfind("0 1 * * * /bin/echo A\n", 0), 0u) << text;
    });
}

TEST_F(CronScheduleRootTest, GivesUpOnATaskWithoutAStartCronCanMake) {
    root_.Run([&] {
        // Its only start is now (the extra start raised to it), and so is every start after it.
        task_parameters extra = TimeTask(kTriggerDaily, 0, 0);
        // Without kTaskTime the daily time of 00:00 plays no part, which leaves the extra start as
        // the only one.
        extra.Flags = kTaskEnabled;
        extra.ExtraStep = 60;
        extra.ExtraLimit = 1;
        // The last run and exit lie four days before the fixed clock, so the extra start is long
        // overdue.
        extra.ReadOnly.Last.Run = Stamp(2024, 3, 1, 6, 0);
        extra.ReadOnly.Last.Exit = Stamp(2024, 3, 1, 6, 1);
        EXPECT_EQ(Schedule("root", 4, extra), 15014u);
        task_parameters disabled = TimeTask(kTriggerDaily, 8, 0);
        disabled.Flags = kTaskTime;
        EXPECT_EQ(Schedule("root", 6, disabled), 15014u);
        // 22 seconds ahead is too early today, so tomorrow's start gets the line.
        task_parameters soon = TimeTask(kTriggerDaily, 7, 7);
        // The seconds only matter for finding the start; the cron line can hold no more than hour
        // and minute, 07:07.
        soon.Time.Second = 30;
        EXPECT_EQ(Schedule("root", 7, soon), 0u);
        EXPECT_EQ(Section(), Lines{Line("7 7 * * *", 7)});
    });
}

TEST_F(CronScheduleRootTest, StartsTheWrapperDirectlyWhenCronIsTooLate) {
    root_.Run([&] {
        // 30 seconds is under the minute that cron needs, so the wrapper is started at once and is
        // given the wait as -w 30. The second call has no delay and passes no -w.
        EXPECT_EQ(Schedule("root", 9, 1, 30), 0u);
        EXPECT_EQ(Schedule("root", 9, 7, 0), 0u);
        EXPECT_EQ(Section(), Lines{}) << "cron would start the run a second time";
    });
    ASSERT_EQ(WaitForWrapper(2), 2u);
    std::vector<Lines> calls = root_.FakeCalls(kWrapper);
    // The two wrappers run in the background and may log in either order; sorting puts "delay"
    // before "run".
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<Lines>{{kWrapper, "-m", "delay", "-i", "9"},
                                         {kWrapper, "-m", "run", "-i", "9", "-w", "30"}}));

    root_.Run([&] {
        setenv("WRAPPER_STATUS", "3", 1);
        // The wrapper's exit status 3 is not passed on: RunWait reports 127 for it. RunNoWait
        // cannot see the status, as it does not wait for the wrapper.
        EXPECT_EQ(WrapperCommand(9, 1).RunWait(0), 127u);
        EXPECT_EQ(WrapperCommand(9, 1).RunNoWait(0), 0u) << "the shell only starts it";
        EXPECT_EQ(WrapperCommand(9, 13).RunWait(0), 15017u);
    });
}

}  // namespace
