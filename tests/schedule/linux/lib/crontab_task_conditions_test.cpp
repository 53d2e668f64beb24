// Whether a task may run: in a mode at all, at a cron invocation, as a missed start or a due
// retry, and which of its start conditions hold it back now. The conditions meet the real
// thing: a mutex and a postponed run held by another process, a server of this process, a
// loopback listener and a closed port; the time comes through the clock seam.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <string>
#include <vector>

#include "schedule/linux/lib/crontab_server.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/wrapper_command.h"
#include "tests/schedule/linux/lib/condition_fixture.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_fixtures.h"
#include "tests/schedule/linux/lib/task_objects.h"
#include "tests/support/lock_probe.h"
#include "tests/support/loopback_listener.h"

namespace {

using scheduler_test::LockHolder;
using scheduler_test::MutexFile;
using scheduler_test::PostponedRunFile;
using scheduler_test::RecordingLock;
using scheduler_test::Stamp;
using scheduler_test::TaskRecord;
using scheduler_test::TimeOfDay;

// The bits of all the conditions that one evaluation can report together. A server that does not
// run is not among them: it ends the evaluation with a failure code.
constexpr uint32_t kEveryCondition = kPendingMutex | kPendingOnceADay | kPendingTimeWindow |
                                     kPendingHost | kPendingLastBackup | kPendingPostponedRun;

class TaskConditionsTest : public scheduler_test::ConditionTest {
protected:
    // Gathers the returned bits and the three output parameters of GetTaskPendingFlags.
    struct Evaluation {
        uint32_t pending;
        uint32_t mutex_no;
        uint32_t server_no;
        uint32_t failure;
    };

    // GetTaskPendingFlags under the task lock, as the run's admission calls it.
    Evaluation Evaluate(task_file_record& record) {
        crontab_task task(record.Id, &user_, &record, nullptr);
        flockhelper lock(task.GetTaskFilePath());
        EXPECT_EQ(lock.LockExclusive(true), 0);
        Evaluation result = Evaluate(task, lock);
        // The evaluation may drop the lock for the host test, but whoever calls it relies on
        // holding the lock again afterwards; state 2 is the exclusive lock.
        EXPECT_EQ(lock.GetState(), 2) << "the task lock is held again";
        return result;
    }
    // Takes task and lock from the caller, so that a test can pass a RecordingLock and watch the
    // locking.
    static Evaluation Evaluate(crontab_task& task, flockhelper& lock) {
        // 99 is neither a mutex, a server nor a failure that the tests expect, so an output that
        // was not set shows up in a comparison.
        Evaluation result{0, 99, 99, 99};
        result.pending =
            task.GetTaskPendingFlags(lock, result.mutex_no, result.server_no, result.failure);
        return result;
    }
    // For evaluations that run to their end: a failure code would make the bits meaningless, so it
    // is checked here before they are returned.
    uint32_t Pending(task_file_record& record) {
        const Evaluation result = Evaluate(record);
        EXPECT_EQ(result.failure, 0u);
        return result.pending;
    }

    // A task that must reach the host at `port` of 127.0.0.1 (no name: "").
    task_file_record HostTask(uint32_t id, int port, const std::string& name = "127.0.0.1") {
        // The host and port go into the task's values, while the record itself is only returned; a
        // test that needs it on disk has to store it.
        task_file_record record = TaskRecord(id, kTaskEnabled);
        record.Task.FlagsEx = kTaskExHostAvailable;
        SetText("HostToBeAvailableName", id, name);
        SetNumber("HostToBeAvailablePort", id, static_cast<uint32_t>(port));
        return record;
    }
};

TEST_F(TaskConditionsTest, RunsInAModeOnlyWithItsFlag) {
    // Leaves out the ONCE flags, so that the refusal of a mode cannot come from a ONCE task that
    // has already run.
    constexpr uint32_t kAllButOnce = ~(kTaskOnce | kTaskExecuted);
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t mode;
        uint16_t delay;
        bool expected;
        std::vector<uint32_t> sleeps;
    };
    // A task must be enabled for each mode. Run, delay, retry and postpone need no further flag,
    // while cron, logon, startup and shutdown need their own. A ONCE task that has run is stopped
    // for cron but not for a run by hand. The delay is slept only for logon and startup, and only
    // once the mode's flag was found; shutdown passes over it.
    const Case kCases[] = {
        {"disabled", kTaskTime | kTaskLogon, kModeRun, 0, false, {}},
        {"run of a ONCE task that has run",
         kTaskEnabled | kTaskOnce | kTaskExecuted,
         kModeRun,
         0,
         true,
         {}},
        {"cron of a ONCE task that has run",
         kTaskEnabled | kTaskTime | kTaskOnce | kTaskExecuted,
         kModeCron,
         0,
         false,
         {}},
        {"cron", kTaskEnabled | kTaskTime, kModeCron, 0, true, {}},
        {"cron without TIME", kTaskEnabled | kTaskLogon, kModeCron, 0, false, {}},
        {"logon", kTaskEnabled | kTaskLogon, kModeLogon, 0, true, {}},
        {"logon after its delay", kTaskEnabled | kTaskLogon, kModeLogon, 300, true, {300}},
        {"logon without LOGON", kTaskEnabled | kTaskStartup, kModeLogon, 300, false, {}},
        {"startup after its delay", kTaskEnabled | kTaskStartup, kModeStartup, 20, true, {20}},
        {"startup without STARTUP", kTaskEnabled | kTaskLogon, kModeStartup, 0, false, {}},
        {"shutdown", kTaskEnabled | kTaskShutdown, kModeShutdown, 300, true, {}},
        {"shutdown without SHUTDOWN", kTaskEnabled | kTaskTime, kModeShutdown, 0, false, {}},
        {"delay", kTaskEnabled, kModeDelay, 0, true, {}},
        {"retry", kTaskEnabled, kModeRetry, 0, true, {}},
        {"postpone", kTaskEnabled, kModePostpone, 0, true, {}},
        {"logout with every flag", 0xFFFFFFFF, 3, 0, false, {}},
        {"logout with every flag but ONCE", kAllButOnce, 3, 0, false, {}},
        {"mode 6", kAllButOnce, 6, 0, false, {}},
        {"mode 13", kAllButOnce, 13, 0, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The recorded pauses pile up over the cases, so only those after this position belong to
        // the current one.
        const size_t before = Sleeps().size();
        task_file_record record = TaskRecord(1, c.flags);
        record.Task.Delay = c.delay;
        EXPECT_EQ(crontab_task(1, &user_, &record, nullptr).CheckModeAndFlags(c.mode), c.expected);
        // One local copy supplies both iterators; a range must not mix iterators of two vectors.
        const std::vector<uint32_t> sleeps = Sleeps();
        EXPECT_EQ(std::vector<uint32_t>(sleeps.begin() + before, sleeps.end()), c.sleeps);
    }
}

TEST_F(TaskConditionsTest, CanRunNowOnlyInTheMinuteAfterATriggerTime) {
    struct Case {
        int hour, minute, second;
        bool expected;
    };
    // The trigger is 06:07, and all of 06:07:00 to 06:07:59 counts as its minute. One second
    // earlier is too soon, and 06:08:30 is too late.
    const Case kCases[] = {
        {6, 7, 0, true}, {6, 7, 8, true}, {6, 7, 59, true}, {6, 6, 59, false}, {6, 8, 30, false},
    };
    task_file_record record = TaskRecord(1, 0);
    // Replaces the whole Task, so the flags given to TaskRecord above have no effect.
    record.Task = scheduler_test::TimeTask(kTriggerDaily, 6, 7);
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
        SetNow(2024, 3, 5, c.hour, c.minute, c.second);
        EXPECT_EQ(crontab_task(1, &user_, &record, nullptr).CanRunNow(), c.expected);
    }
}

TEST_F(TaskConditionsTest, NeedsToStartForAMissedTriggerOrADueRetry) {
    constexpr uint32_t kOtherUid = 2000;  // whose values are read, not the owner's
    struct Case {
        const char* name;
        SchedTimeStamp last_tried;
        uint32_t max, used, interval;
        bool expected;
    };
    // An all-zero stamp means never tried. Such a task has missed nothing, and the first case
    // shows that even a retry count does not make it start.
    const SchedTimeStamp kNever{};
    // The task starts daily at 06:00; it is 06:07:08.
    const Case kCases[] = {
        {"never tried", kNever, 2, 1, 60, false},
        {"tried before yesterday's start", Stamp(2024, 3, 4, 5, 0), 0, 0, 0, true},
        {"tried before today's start", Stamp(2024, 3, 5, 5, 59), 0, 0, 0, true},
        {"tried after today's start", Stamp(2024, 3, 5, 6, 1), 0, 0, 0, false},
        // 368 seconds ago, 30 seconds ahead counted.
        {"a retry whose interval has passed", Stamp(2024, 3, 5, 6, 1), 2, 1, 397, true},
        {"a retry whose interval has not passed", Stamp(2024, 3, 5, 6, 1), 2, 1, 398, false},
        {"a retry not due, a trigger missed", Stamp(2024, 3, 4, 5, 0), 2, 2, 100000, false},
        {"no retries used: the trigger decides", Stamp(2024, 3, 4, 5, 0), 2, 0, 100000, true},
        {"every retry used: the trigger decides", Stamp(2024, 3, 4, 5, 0), 2, 3, 100000, true},
        {"no interval: the trigger decides", Stamp(2024, 3, 4, 5, 0), 2, 1, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The values are written for this uid only. Reading them under the owner's uid would find
        // no retries, and the retry cases would come out differently.
        ASSERT_EQ(WriteTaskValueUInt32("TaskFailedRetriesMax", kOtherUid, 1, c.max), 0u);
        ASSERT_EQ(WriteTaskValueUInt32("TaskFailedRetriesLeft", kOtherUid, 1, c.used), 0u);
        ASSERT_EQ(WriteTaskValueUInt32("TaskFailedSecondsInterval", kOtherUid, 1, c.interval), 0u);
        task_file_record record = TaskRecord(1, 0);
        record.Task = scheduler_test::TimeTask(kTriggerDaily, 6, 0);
        // Set after the Task was replaced, which would otherwise wipe it.
        record.Task.ReadOnly.LastTried = c.last_tried;
        EXPECT_EQ(crontab_task(1, &user_, &record, nullptr).NeedToStart(kOtherUid), c.expected);
    }
}

TEST_F(TaskConditionsTest, FindsTheFirstMutexThatAnotherProcessHolds) {
    task_file_record record = TaskRecord(1, kTaskEnabled);
    record.Task.Mutexes = 0x5;
    crontab_task task(1, &user_, &record, nullptr);
    uint32_t number = 99;
    EXPECT_EQ(task.TryPendingMutexes(0x5, number), 0u);
    // This evaluates through a second task object. It finds both mutexes free only because the
    // call above gave back what it had taken.
    EXPECT_EQ(Pending(record), 0u);
    {
        // The inner scope ends the holding, so the evaluation after it shows that the condition
        // goes away with the other process.
        LockHolder other(MutexFile(2));
        // The return value is the bit of the mutex within the mask, 1 << 2 = 4, while the output
        // parameter gives its number, 2.
        EXPECT_EQ(task.TryPendingMutexes(0x5, number), 4u);
        EXPECT_EQ(number, 2u);
        const Evaluation result = Evaluate(record);
        EXPECT_EQ(result.pending, kPendingMutex);
        EXPECT_EQ(result.mutex_no, 2u);
        EXPECT_EQ(result.failure, 0u);
        // Mutex 0 was free, so the search went past it to number 2; it must not stay locked after
        // an evaluation that failed.
        EXPECT_EQ(test_support::ProbeFlock(MutexFile(0), LOCK_EX), 0) << "mutex 0 is let go";
    }
    EXPECT_EQ(Pending(record), 0u);
}

TEST_F(TaskConditionsTest, EndsTheEvaluationAtAServerThatDoesNotRun) {
    task_file_record record = TaskRecord(1, kTaskEnabled | kTaskOnceDayRun);
    record.Task.ReadOnly.Last.Run = Stamp(2024, 3, 5, 1, 0);  // ran today
    // A bit mask as for the mutexes: 0x6 asks for servers 1 and 2. Only server 1 is started at
    // first, so the search ends at number 2.
    record.Task.Clients = 0x6;
    crontab_server first(1);
    ASSERT_TRUE(first.Start());
    Evaluation result = Evaluate(record);
    // A missing server is a failure of the evaluation, not a pending bit, and nothing after it is
    // tested. That is why the run of today goes unreported here.
    EXPECT_EQ(result.failure, 15000u);
    EXPECT_EQ(result.server_no, 2u);
    EXPECT_EQ(result.pending, 0u) << "once a day is not looked at";

    crontab_server second(2);
    ASSERT_TRUE(second.Start());
    result = Evaluate(record);
    EXPECT_EQ(result.failure, 0u);
    // With both servers running, the evaluation gets to the once-a-day test and reports it.
    EXPECT_EQ(result.pending, kPendingOnceADay);
}

TEST_F(TaskConditionsTest, RunsOnceADayByTheLocalDate) {
    struct Case {
        const char* name;
        SchedTimeStamp last_run;
        SchedTimeOfDay now;
        uint32_t expected;
    };
    // The dates are compared, not the hours between the runs: 23:59 of the day before is free
    // again at 06:07. In the third case it is 00:30 local time, which is 23:30 of the 4th in UTC;
    // both the stamp and the clock must be taken as the 5th.
    const Case kCases[] = {
        {"ran today", Stamp(2024, 3, 5, 1, 0), TimeOfDay(6, 7), kPendingOnceADay},
        {"ran yesterday", Stamp(2024, 3, 4, 23, 59), TimeOfDay(6, 7), 0},
        {"ran today, still yesterday in UTC", Stamp(2024, 3, 5, 0, 10), TimeOfDay(0, 30),
         kPendingOnceADay},
        {"never ran", SchedTimeStamp{}, TimeOfDay(6, 7), 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetNow(2024, 3, 5, c.now.Hour, c.now.Minute);
        task_file_record record = TaskRecord(1, kTaskEnabled | kTaskOnceDayRun);
        record.Task.ReadOnly.Last.Run = c.last_run;
        EXPECT_EQ(Pending(record), c.expected);
    }
}

TEST_F(TaskConditionsTest, KeepsATaskToItsTimeWindow) {
    // The top bit turns the window round, so that the task may run only outside it.
    constexpr uint8_t kInverted = 0x80;
    // Bit n stands for weekday n with Sunday as 0. A set bit forbids that day; an empty mask
    // forbids none.
    constexpr uint8_t kTuesday = 1 << 2, kWednesday = 1 << 3;
    struct Case {
        const char* name;
        uint8_t mask;
        int day, hour, minute;  // of March 2024: the 5th is a Tuesday
        uint32_t expected;
    };
    // 22:00 for 4 hours.
    const Case kCases[] = {
        {"inside, before midnight", 0, 5, 23, 0, 0},
        {"inside, after midnight", 0, 6, 1, 0, 0},
        {"at its start", 0, 5, 22, 0, 0},
        {"at its end", 0, 6, 2, 0, 0},
        {"before it", 0, 5, 21, 59, kPendingTimeWindow},
        {"after it", 0, 6, 2, 1, kPendingTimeWindow},
        {"inside, on a day it may not run", kTuesday, 5, 23, 0, kPendingTimeWindow},
        {"inside, on another day's bit", kWednesday, 5, 23, 0, 0},
        {"after midnight the weekday is today's", kWednesday, 6, 1, 0, kPendingTimeWindow},
        {"after midnight yesterday's bit counts not", kTuesday, 6, 1, 0, 0},
        {"turned round, inside", kInverted, 5, 23, 0, kPendingTimeWindow},
        {"turned round, inside after midnight", kInverted, 6, 1, 0, kPendingTimeWindow},
        {"turned round, outside", kInverted, 5, 21, 59, 0},
        {"turned round, outside on a day it may not run", kInverted | kTuesday, 5, 21, 59,
         kPendingTimeWindow},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The weekday comes from the current date, not from the day on which the window opened. At
        // 01:00 on Wednesday the 6th the Wednesday bit holds the task back and the Tuesday bit
        // does not.
        SetNow(2024, 3, c.day, c.hour, c.minute);
        task_file_record record = TaskRecord(1, kTaskEnabled);
        record.Task.FlagsEx = kTaskExTimeWindow;
        record.Task.RecurringTimeIntervalStart = TimeOfDay(22, 0);
        // 14400 seconds from 22:00 reach to 02:00 of the next day. Both ends belong to the window:
        // 22:00 and 02:00 pass, 21:59 and 02:01 do not.
        record.Task.RecurringTimeIntervalDuration = 4 * 3600;
        // The day test is separate from the inversion: at 21:59 an inverted window lets the task
        // run, yet the Tuesday bit still stops it.
        record.Task.DayMaskForTimeIntervalCondition = c.mask;
        EXPECT_EQ(Pending(record), c.expected);
    }
}

TEST_F(TaskConditionsTest, TakesTheWindowInUtcWhenTheTaskSaysSo) {
    struct Case {
        const char* name;
        uint32_t flags_ex;
        int hour, minute;  // local time, UTC + 1
        uint32_t expected;
    };
    // 22:00 for an hour.
    const Case kCases[] = {
        {"UTC, 22:30 UTC", kTaskExWindowUtc, 23, 30, 0},
        {"UTC, 21:30 UTC", kTaskExWindowUtc, 22, 30, kPendingTimeWindow},
        {"local, 23:30", 0, 23, 30, kPendingTimeWindow},
        {"local, 22:30", 0, 22, 30, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SetNow(2024, 3, 5, c.hour, c.minute);
        task_file_record record = TaskRecord(1, kTaskEnabled);
        // kTaskExWindowUtc only changes how the start time is read; the window itself is switched
        // on by kTaskExTimeWindow. At 23:30 local time it is 22:30 UTC, inside 22:00 to 23:00 by
        // UTC but outside by local time.
        record.Task.FlagsEx = kTaskExTimeWindow | c.flags_ex;
        record.Task.RecurringTimeIntervalStart = TimeOfDay(22, 0);
        record.Task.RecurringTimeIntervalDuration = 3600;
        EXPECT_EQ(Pending(record), c.expected);
    }
}

TEST_F(TaskConditionsTest, WaitsForTheIntervalSinceTheLastBackupOfItsPolicy) {
    // A successful run of a task of a policy that started at a time of today.
    const auto backup = [&](uint32_t id, const std::string& policy, int hour, int minute,
                            uint32_t exit_code = 0) {
        // Stores the task and its policy, because the evaluation of another task finds them on
        // disk. Calling it again with the same id replaces the earlier backup.
        task_file_record record = TaskRecord(id, kTaskEnabled);
        record.Task.ReadOnly.Last.Run = Stamp(2024, 3, 5, hour, minute);
        record.Task.ReadOnly.Last.Exit = Stamp(2024, 3, 5, hour, minute + 1);
        record.Task.ReadOnly.Last.ExitCode = exit_code;
        Store(record);
        SetText("PolicyGuid", id, policy);
    };
    task_file_record self = TaskRecord(1, kTaskEnabled);
    self.Task.FlagsEx = kTaskExSinceLastBackup;
    Store(self);
    // Names the policy to look for among the tasks; it is a value apart from PolicyGuid, which
    // says to which policy a task belongs.
    SetText("TimeSinceLastBackupPolicyGuid", 1, "{P}");
    SetNumber("TimeSinceLastBackupSecondsInterval", 1, 3600);
    EXPECT_EQ(Pending(self), 0u) << "no backup of the policy yet";

    // It is 06:07:08.
    backup(2, "{P}", 4, 7);     // two hours ago
    backup(3, "{Q}", 6, 0);     // another policy
    backup(4, "{p}", 6, 0);     // compared byte for byte
    backup(5, "{P}", 6, 0, 3);  // failed
    // None of the four counts: the one good run of {P} started at 04:07, 7328 seconds ago and so
    // beyond the 3600 asked for, and the newer ones are of other policies or failed.
    EXPECT_EQ(Pending(self), 0u);
    // At 06:07:08 this run lies 1808 seconds back, less than 3600, so the task has to wait.
    backup(6, "{P}", 5, 37);  // 30 minutes ago
    EXPECT_EQ(Pending(self), kPendingLastBackup);
    // The same task is moved back to 05:06, 3668 seconds ago. The interval is over, and task 2,
    // which is older still, does not matter.
    backup(6, "{P}", 5, 6);  // an hour and a minute ago
    EXPECT_EQ(Pending(self), 0u);
}

TEST_F(TaskConditionsTest, NeedsTheHostToAcceptAConnection) {
    test_support::LoopbackListener listener;
    const int closed = test_support::ClosedLoopbackPort();
    struct Case {
        const char* name;
        int port;
        std::string host;
        uint32_t expected;
    };
    // Without a host name the condition is passed over: the port is closed in the last case too,
    // yet nothing is pending.
    const Case kCases[] = {
        {"a listener", listener.port(), "127.0.0.1", 0},
        {"a closed port", closed, "127.0.0.1", kPendingHost},
        {"no host named", closed, "", 0},
    };
    uint32_t id = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        task_file_record record = HostTask(++id, c.port, c.host);
        EXPECT_EQ(Pending(record), c.expected);
    }
}

TEST_F(TaskConditionsTest, TriesTheHostWithoutTheTaskLock) {
    test_support::LoopbackListener listener;
    task_file_record record = HostTask(1, listener.port());
    crontab_task task(1, &user_, &record, nullptr);
    RecordingLock lock(task.GetTaskFilePath());
    ASSERT_EQ(lock.LockExclusive(true), 0);
    EXPECT_EQ(Evaluate(task, lock).failure, 0u);
    // The first call is the test's own. The evaluation then unlocks for the connection attempt,
    // which can take long and would keep others from the task file, and locks again before it goes
    // on.
    EXPECT_EQ(lock.calls, (std::vector<std::string>{"lock", "unlock", "lock"}));

    // The lock refused afterwards ends the evaluation with 5, not with pending bits.
    RecordingLock refusing(task.GetTaskFilePath());
    refusing.refuse_again = true;
    // Let go first: both locks are on the same file, and the second one would meet the first even
    // within this process.
    lock.Unlock();
    ASSERT_EQ(refusing.LockExclusive(true), 0);
    const Evaluation refused = Evaluate(task, refusing);
    EXPECT_EQ(refused.failure, 5u);
    // A caller must look at the failure before the bits: 0 here does not mean that the task may
    // run.
    EXPECT_EQ(refused.pending, 0u);
}

TEST_F(TaskConditionsTest, WaitsForAPostponedRunOfItsProductInAnotherProcess) {
    task_file_record mine = TaskRecord(1, kTaskEnabled, 7);
    task_file_record other_product = TaskRecord(2, kTaskEnabled, 8);
    {
        LockHolder other(PostponedRunFile(7));
        EXPECT_EQ(Pending(mine), kPendingPostponedRun);
        // The postponed run is tied to the product, so a run of product 7 does not hold back a
        // task of product 8.
        EXPECT_EQ(Pending(other_product), 0u);
    }
    EXPECT_EQ(Pending(mine), 0u);
}

TEST_F(TaskConditionsTest, AManualRunPassesOverTheCalendarsConditionsOnly) {
    // Everything holds it back: a mutex and a postponed run held elsewhere, a run today, the
    // window, a backup of its policy a minute ago, a host that refuses.
    task_file_record record = HostTask(1, test_support::ClosedLoopbackPort());
    // Added to the flags that HostTask and TaskRecord have set; a plain assignment would switch
    // off the enabled bit, and likewise the host condition below.
    record.Task.Flags |= kTaskOnceDayRun;
    record.Task.Product = 7;
    record.Task.Mutexes = 0x4;
    record.Task.FlagsEx |= kTaskExTimeWindow | kTaskExSinceLastBackup;
    record.Task.RecurringTimeIntervalStart = TimeOfDay(22, 0);
    record.Task.RecurringTimeIntervalDuration = 3600;
    // One run serves two conditions: it is a run of today, and, with the policy set below, a
    // recent backup of {P}. The task's own last run counts among the backups.
    record.Task.ReadOnly.Last.Run = Stamp(2024, 3, 5, 6, 5);
    record.Task.ReadOnly.Last.Exit = Stamp(2024, 3, 5, 6, 6);
    // The search for the last backup goes over stored tasks, so the record has to be on disk and
    // not just in memory.
    Store(record);
    SetText("PolicyGuid", 1, "{P}");
    SetText("TimeSinceLastBackupPolicyGuid", 1, "{P}");
    SetNumber("TimeSinceLastBackupSecondsInterval", 1, 3600);
    LockHolder mutex(MutexFile(2));
    LockHolder postponed(PostponedRunFile(7));

    EXPECT_EQ(Pending(record), kEveryCondition);
    record.Task.ReadOnly.LastTryType = kTryManual;
    // A manual try drops once a day, the window, the last backup and the postponed run. The mutex
    // and the host remain, as the run could not do its work without them.
    EXPECT_EQ(Pending(record), kPendingMutex | kPendingHost);
    // Asks for server 0, which is not started. The check uses Evaluate instead of Pending, because
    // Pending expects an evaluation without a failure.
    record.Task.Clients = 0x1;
    EXPECT_EQ(Evaluate(record).failure, 15000u) << "nor over a missing server";
}

TEST_F(TaskConditionsTest, APassedMaximumDelayLetsTheTaskRunWhateverHoldsItBack) {
    task_file_record record = TaskRecord(1, kTaskEnabled);
    record.Task.FlagsEx = kTaskExTimeWindow;  // outside its window
    record.Task.RecurringTimeIntervalStart = TimeOfDay(22, 0);
    record.Task.RecurringTimeIntervalDuration = 3600;
    // Taken once, so that the deadlines of the table and the evaluations refer to the same second.
    const uint64_t now = static_cast<uint64_t>(Now());
    struct Case {
        const char* name;
        uint64_t deadline;
        uint32_t expected;
        std::string left;
    };
    // A deadline counts as passed only when it is less than the current time: one equal to it
    // still leaves the window pending. A passed one clears the pending bits, and its value is set
    // back to 0 so that it works for one run; 0 itself means none.
    const Case kCases[] = {
        {"no deadline", 0, kPendingTimeWindow, "0"},
        {"a deadline ahead", now + 60, kPendingTimeWindow, std::to_string(now + 60)},
        {"a deadline now", now, kPendingTimeWindow, std::to_string(now)},
        {"a passed deadline", now - 1, 0, "0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(WriteTaskValueUInt64("MaxDelayForTriggerTime", kUid, 1, c.deadline), 0u);
        EXPECT_EQ(Pending(record), c.expected);
        // The evaluation writes this value, so it is checked each time that a deadline still ahead
        // stays as it was.
        EXPECT_EQ(Value("MaxDelayForTriggerTime", 1), c.left);
    }
}

TEST_F(TaskConditionsTest, IsTriggeredByTheEndOfTheTaskOrPolicyItDependsOn) {
    const std::u16string kGuid = u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    // policy_flag chooses what the trigger text is compared with: 0 takes the Guid of the finished
    // task and its criteria, 1 takes the policy of that task and asks for success.
    struct Case {
        const char* name;
        uint32_t policy_flag, criteria;
        std::string trigger;
        uint32_t exit_code;
        uint32_t finished_flags_ex;
        bool dependent;
        bool expected;
    };
    const std::string guid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    // Criteria 1 wants success, 2 failure and 4 either. They are not combined as bits: 3 triggers
    // nothing. The last case shows that a finished task can decline to trigger by policy through
    // its own flag.
    const Case kCases[] = {
        {"succeeded, on success", 0, 1, guid, 0, 0, true, true},
        {"failed, on success", 0, 1, guid, 3, 0, true, false},
        {"failed, on failure", 0, 2, guid, 3, 0, true, true},
        {"succeeded, on failure", 0, 2, guid, 0, 0, true, false},
        {"succeeded, either way", 0, 4, guid, 0, 0, true, true},
        {"failed, either way", 0, 4, guid, 3, 0, true, true},
        {"an unknown criterion", 0, 3, guid, 0, 0, true, false},
        {"another task", 0, 4, "0F1E2D3C", 0, 0, true, false},
        {"not a dependent task", 0, 4, guid, 0, 0, false, false},
        {"its policy succeeded", 1, 0, "{P}", 0, 0, true, true},
        {"its policy failed", 1, 0, "{P}", 3, 0, true, false},
        {"another policy", 1, 0, "{Q}", 0, 0, true, false},
        {"a policy that triggers nothing", 1, 0, "{P}", 0, kTaskExNoPolicyTrigger, true, false},
    };
    task_file_record finished = TaskRecord(2, kTaskEnabled);
    scheduler_test::CopyText(finished.Task.Guid, kGuid);
    // The policy is read from the values of task 2, the finished one, while the settings below
    // belong to task 1, which depends on it.
    SetText("PolicyGuid", 2, "{P}");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        finished.Task.ReadOnly.Last.ExitCode = c.exit_code;
        finished.Task.FlagsEx = c.finished_flags_ex;
        task_file_record record = TaskRecord(1, kTaskEnabled);
        record.Task.FlagsEx = c.dependent ? kTaskExDependent : 0;
        SetNumber("IsPolicyFlag", 1, c.policy_flag);
        SetNumber("TaskFinishedCriteria", 1, c.criteria);
        SetNumber("TaskFinishedSecondsInterval", 1, 90);
        SetText("TaskFinishedOrPolicyGuid", 1, c.trigger);
        uint32_t seconds = 0;
        EXPECT_EQ(
            crontab_task(1, &user_, &record, nullptr).IsTriggeredByFinishedTask(finished, seconds),
            c.expected);
        // The interval is handed out in every case, also when the answer is no, so a caller must
        // go by the return value and not by the seconds.
        EXPECT_EQ(seconds, 90u);
    }

    // A longer Guid text counts by its first 36 units.
    scheduler_test::CopyText(finished.Task.Guid, u"{" + kGuid + u"}");
    task_file_record record = TaskRecord(1, kTaskEnabled);
    record.Task.FlagsEx = kTaskExDependent;
    SetNumber("IsPolicyFlag", 1, 0);
    SetNumber("TaskFinishedCriteria", 1, 4);
    uint32_t seconds = 0;
    crontab_task task(1, &user_, &record, nullptr);
    SetText("TaskFinishedOrPolicyGuid", 1, "{" + guid + "}");
    // The finished task's Guid is cut to 36 units, the opening brace and 35 characters. The
    // trigger text is not cut, so its full 38 characters do not match.
    EXPECT_FALSE(task.IsTriggeredByFinishedTask(finished, seconds));
    // One brace and 35 characters make exactly the 36 units that are left of the Guid, so this
    // shortened text matches.
    SetText("TaskFinishedOrPolicyGuid", 1, "{" + guid.substr(0, 35));
    EXPECT_TRUE(task.IsTriggeredByFinishedTask(finished, seconds));
}

}  // namespace
