// The admission of a decided run: refused for a condition that the task may not wait for, a
// wait without the task lock for one that it may (a mutex and a postponed run that another
// process lets go, a time window that opens), one run per Guid, and the maximum delay with its
// "delay" line in the real crontab.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "schedule/linux/lib/crontab_image.h"
#include "schedule/linux/lib/crontab_program.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/task_value_file.h"
#include "tests/schedule/linux/lib/condition_fixture.h"
#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_fixtures.h"
#include "tests/schedule/linux/lib/task_objects.h"
#include "tests/schedule/linux/lib/wait_waiter.h"
#include "tests/support/lock_probe.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/throwaway_root.h"

namespace {

using scheduler_test::AwaitThat;

using scheduler_test::LockHolder;
using scheduler_test::MutexFile;
using scheduler_test::PostponedRunFile;
using scheduler_test::TaskRecord;
using scheduler_test::TimeOfDay;
using Texts = std::vector<std::string>;

// Each test calls TryRun on a task stored for kUid and then looks from outside at what it left:
// the stored state, the events of a waiter, the recorded pauses and the mutex files.
class TaskAdmissionTest : public scheduler_test::ConditionTest {
protected:
    // TryRun of the stored task under its lock, as the wrapper calls it.
    uint32_t TryRun(task_file_record& record, crontab_task** admitted = nullptr) {
        // The task object outlives this call because the mutexes of an admitted run belong to it;
        // with a local object the tests could not probe them after TryRun has returned. A new call
        // replaces the former task.
        task_ = std::make_unique<crontab_task>(record.Id, &user_, &record, nullptr);
        flockhelper lock(task_->GetTaskFilePath());
        EXPECT_EQ(lock.LockExclusive(true), 0);
        if (admitted != nullptr) *admitted = task_.get();
        // TryRun gets the lock by reference, since it may let the task file go and take it again
        // before it answers. 0 means admitted; other values are the reason for the refusal.
        return task_->TryRun(lock);
    }

    std::unique_ptr<crontab_task> task_;  // holds the mutexes of an admitted run
};

TEST_F(TaskAdmissionTest, RefusesARunThatAConditionHoldsBackWhichItMayNotWaitFor) {
    // The waiter has to be there before TryRun starts, so that it sees both the first event and
    // the one that ends the try.
    scheduler_test::Waiter waiter(WaitFile(1));
    task_file_record record = TaskRecord(1, kTaskEnabled | kTaskOrLater);
    // Mutexes is a bit mask: 0x5 has bits 0 and 2 set, so the run needs mutexes 0 and 2.
    record.Task.Mutexes = 0x5;
    record.Task.FlagsLater = kPendingTimeWindow;  // not the mutex
    Store(record);
    // Only mutex 2 is taken by the other process. Mutex 0 is free, so the probe below can show
    // that a refused run does not hold on to the part it could get.
    LockHolder other(MutexFile(2));
    // The pending mutex is not among FlagsLater, so the try ends with 87 instead of waiting.
    EXPECT_EQ(TryRun(record), 87u);
    const task_file_record stored = Stored(1);
    // The unary plus passes a promoted temporary to the macro; a one-byte state would otherwise be
    // printed as a character.
    EXPECT_EQ(+stored.Task.ReadOnly.State, kTaskIdle);
    EXPECT_EQ(stored.Task.ReadOnly.LastTryFailFlags, kPendingMutex);
    // The second number of the closing event tells the condition: 4 goes with a mutex here, and
    // other tests see 512 for the time window and 8193 for a postponed run.
    EXPECT_EQ(waiter.Events(), (Texts{"3:0", "5:4"}));
    EXPECT_EQ(test_support::ProbeFlock(MutexFile(0), LOCK_EX), 0) << "mutex 0 is not kept";
    EXPECT_TRUE(Sleeps().empty());
}

TEST_F(TaskAdmissionTest, WaitsWithoutTheTaskLockForWhatAnotherProcessLetsGo) {
    // The log is compared at the end of each case, so it has to be on before the first wrapper is
    // forked.
    env_.EnableLog();
    struct Case {
        const char* name;
        std::string held;
        uint32_t mutexes, product, flags, flags_later;
        std::string released_event;
        Texts waits;  // the log's lines of the wait
    };
    // The first case waits for bit 2 of the mask 0x5, the second for the file of product 7 with no
    // mutex at all. In both, FlagsLater names exactly the condition that is held.
    const Case kCases[] = {
        {"a mutex",
         MutexFile(2),
         0x5,
         0,
         kTaskEnabled,
         kPendingMutex,
         "6:4",
         {"TryRun:wait for mutex 2", "TryRun:mutex 2 is ready"}},
        {"a postponed run",
         PostponedRunFile(7),
         0,
         7,
         kTaskEnabled | kTaskOrLater,
         kPendingPostponedRun,
         "6:8193",
         {"TryRun:wait for postpone run 7", "TryRun:postpone run 7 is ready"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        scheduler_test::Waiter waiter(WaitFile(1));
        task_file_record record = TaskRecord(1, c.flags, c.product);
        record.Task.Mutexes = c.mutexes;
        record.Task.FlagsLater = c.flags_later;
        Store(record);
        // The wrapper's side, in a process of its own as it is for real; it starts once the
        // other process holds what it waits for (and does not inherit the holder's pipe).
        scheduler_test::Gate start;
        // Failed expectations in a forked child do not reach the parent's test result, so the
        // child reports through its exit code, which Wait() returns below.
        scheduler_test::ForkedProcess wrapper([&] {
            if (!start.Await()) return 4;
            if (TryRun(record) != 0) return 1;
            // An admitted run must not keep the flags of the condition that it waited for.
            if (record.Task.ReadOnly.LastTryFailFlags != 0) return 2;
            // A held lock is awaited on the lock itself. A recorded pause would mean that the run
            // fell back to looking every five seconds.
            return Sleeps().empty() ? 0 : 3;
        });
        auto other = std::make_unique<LockHolder>(c.held);
        start.Open();

        // The caller is released with 0 while the run waits, and the task is left unlocked.
        const auto released = [&] {
            // This flag in the stored task is the sign that the wait has begun; the parent has no
            // other view into the child's progress.
            return (Stored(1).Task.ReadOnly.Flags & kRunSessionReleased) != 0;
        };
        const bool waits = AwaitThat(released);
        // A non-fatal check lets the test go on to Release and Wait even when the run never
        // started to wait.
        EXPECT_TRUE(waits);
        // Read only after the release was seen: an earlier copy could still show the state before
        // the try.
        const task_file_record waiting = Stored(1);
        EXPECT_EQ(+waiting.Task.ReadOnly.State, kTaskWaiting);
        EXPECT_EQ(waiting.Task.ReadOnly.LastError, 0u);
        const std::string task_file = scheduler_test::TaskFile(env_, kUid, 1);
        // The flag may be visible in the file a moment before the lock on it is dropped, so the
        // probe is repeated rather than made once.
        EXPECT_TRUE(AwaitThat([&] { return test_support::ProbeFlock(task_file, LOCK_EX) == 0; }))
            << "the task lock is let go while the run waits";
        other->Release();
        EXPECT_EQ(wrapper.Wait(), 0)
            << "1: refused, 2: conditions left, 3: a pause was made, 4: not started";
        EXPECT_EQ(waiter.Events(), (Texts{"3:0", c.released_event}));
        const std::string log = env_.LogText();
        for (const std::string& line : c.waits)
            EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(TaskAdmissionTest, HoldsTheMutexesOfAnAdmittedRunAndMayForgetItsMutexWait) {
    struct Case {
        const char* name;
        uint32_t flags_ex;
        uint32_t flags_later_after;
    };
    // Both cases are admitted at once, as nobody holds the mutexes. With kTaskExClearMutexLater
    // the admission takes kPendingMutex out of FlagsLater and leaves kPendingHost alone.
    const Case kCases[] = {
        {"keeps", 0, kPendingMutex | kPendingHost},
        {"forgets", kTaskExClearMutexLater, kPendingHost},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        task_file_record record = TaskRecord(1, kTaskEnabled);
        record.Task.Mutexes = 0x5;
        record.Task.FlagsEx = c.flags_ex;
        record.Task.FlagsLater = kPendingMutex | kPendingHost;
        Store(record);
        EXPECT_EQ(TryRun(record), 0u);
        // TryRun changes the caller's record through the pointer given to the task, so the flags
        // are checked there without reading the file again.
        EXPECT_EQ(record.Task.FlagsLater, c.flags_later_after);
        // Admission leaves the task in the waiting state; it is not yet marked as running.
        EXPECT_EQ(+Stored(1).Task.ReadOnly.State, kTaskWaiting);
        // flock conflicts between separately opened files even inside one process, so the probe
        // meets the locks that task_ holds here.
        for (int32_t n : {0, 2})
            EXPECT_EQ(test_support::ProbeFlock(MutexFile(n), LOCK_EX), EWOULDBLOCK) << n;
        // The mutexes are let go by this call while task_ still exists, not by its destruction.
        task_->PutMutexes();
        EXPECT_EQ(test_support::ProbeFlock(MutexFile(2), LOCK_EX), 0);
    }
}

TEST_F(TaskAdmissionTest, AdmitsOneRunPerGuid) {
    const std::u16string kGuid = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    struct Case {
        const char* name;
        uint32_t flags_ex;
        std::u16string guid, other_guid;
        uint8_t other_state;
        uint32_t expected;
    };
    // A second run is refused with 15001 when the flag is set, the Guids are equal and not empty,
    // and the other task runs or waits. Each case with 0 breaks one of these conditions.
    const Case kCases[] = {
        {"another runs", kTaskExOneRunPerGuid, kGuid, kGuid, kTaskRunning, 15001},
        {"another waits", kTaskExOneRunPerGuid, kGuid, kGuid, kTaskWaiting, 15001},
        {"the other is idle", kTaskExOneRunPerGuid, kGuid, kGuid, kTaskIdle, 0},
        {"another Guid runs", kTaskExOneRunPerGuid, kGuid, u"{other}", kTaskRunning, 0},
        {"no Guid", kTaskExOneRunPerGuid, u"", u"", kTaskRunning, 0},
        {"more runs allowed", 0, kGuid, kGuid, kTaskRunning, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The other task is stored first, because the admission of task 1 has to find it among the
        // user's task files. Both files are written anew in each case, so a waiting state left by
        // one case does not reach the next.
        task_file_record other = TaskRecord(2, kTaskEnabled);
        scheduler_test::CopyText(other.Task.Guid, c.other_guid);
        other.Task.ReadOnly.State = c.other_state;
        Store(other);
        // Its wrapper is alive, so loading it keeps its state.
        scheduler_test::StoreInternalData(env_, kUid, 2, static_cast<uint32_t>(::getpid()), 0);
        task_file_record record = TaskRecord(1, kTaskEnabled);
        scheduler_test::CopyText(record.Task.Guid, c.guid);
        record.Task.FlagsEx = c.flags_ex;
        Store(record);
        EXPECT_EQ(TryRun(record), c.expected);
        EXPECT_EQ(+Stored(1).Task.ReadOnly.State, c.expected == 0 ? kTaskWaiting : kTaskIdle);
    }
}

TEST_F(TaskAdmissionTest, LooksAgainEveryFiveSecondsAtConditionsThatNothingSignals) {
    scheduler_test::Waiter waiter(WaitFile(1));
    SetNow(2024, 3, 5, 6, 7, 30);
    task_file_record record = TaskRecord(1, kTaskEnabled);
    record.Task.FlagsEx = kTaskExTimeWindow;
    record.Task.FlagsLater = kPendingTimeWindow;
    // The clock stands at 06:07:30 and the window opens at 06:08:00, so the first look finds it
    // closed.
    record.Task.RecurringTimeIntervalStart = TimeOfDay(6, 8);  // 30 seconds from now
    record.Task.RecurringTimeIntervalDuration = 3600;
    Store(record);
    EXPECT_EQ(TryRun(record), 0u);
    // The looks come at 0, 5, 10, 15, 20, 25 and 30 seconds; the last one falls on 06:08:00, which
    // already counts as inside the window. Seven looks have six pauses between them.
    EXPECT_EQ(Sleeps(), std::vector<uint32_t>(6, 5)) << "seven looks";
    EXPECT_EQ(waiter.Events(), (Texts{"3:0", "6:512"})) << "the caller is released once";
}

TEST_F(TaskAdmissionTest, AnswersFiveWhenTheTaskLockIsRefusedAfterTheHostTest) {
    // The host answers, so the refused lock is the one thing left that can end the try.
    test_support::LoopbackListener listener;
    task_file_record record = TaskRecord(1, kTaskEnabled);
    record.Task.FlagsEx = kTaskExHostAvailable;
    Store(record);
    SetText("HostToBeAvailableName", 1, "127.0.0.1");
    SetNumber("HostToBeAvailablePort", 1, static_cast<uint32_t>(listener.port()));
    crontab_task task(1, &user_, &record, nullptr);
    // The fixture's TryRun makes a plain lock of its own, so this test builds task and lock itself
    // to be able to refuse the second locking.
    scheduler_test::RecordingLock lock(task.GetTaskFilePath());
    // Set before the first call, which still succeeds; the refusal meets the locking that follows
    // the host test.
    lock.refuse_again = true;
    ASSERT_EQ(lock.LockExclusive(true), 0);
    EXPECT_EQ(task.TryRun(lock), 5u);
    // The record is left as before the try: idle and without pending flags, since the test ended
    // without a verdict on the conditions.
    EXPECT_EQ(+record.Task.ReadOnly.State, kTaskIdle);
    EXPECT_EQ(record.Task.ReadOnly.LastTryFailFlags, 0u);
}

TEST_F(TaskAdmissionTest, SetsAMaximumDelayOnlyForAWaitingTaskWithoutOne) {
    struct Case {
        const char* name;
        uint32_t flags_ex;
        uint8_t state;
        uint64_t deadline;
        bool interval_none;
    };
    // Each case misses one of the requirements for a new deadline: the flag, the waiting state, a
    // stored deadline of 0, or an interval. The value must come out as it went in, for example 42
    // stays 42.
    const Case kCases[] = {
        {"without the flag", 0, kTaskWaiting, 0, false},
        {"not waiting", kTaskExMaxDelay, kTaskIdle, 0, false},
        {"a deadline already", kTaskExMaxDelay, kTaskWaiting, 42, false},
        {"no maximum delay", kTaskExMaxDelay, kTaskWaiting, 0, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(WriteTaskValueUInt64("MaxDelayForTriggerTime", kUid, 1, c.deadline), 0u);
        // 0xFFFFFFFF as the interval means that no maximum delay is set.
        SetNumber("MaxDelayForTriggerSecondsInterval", 1, c.interval_none ? 0xFFFFFFFF : 600);
        task_file_record record = TaskRecord(1, kTaskEnabled);
        record.Task.FlagsEx = c.flags_ex;
        record.Task.ReadOnly.State = c.state;
        crontab_task(1, &user_, &record, nullptr).ScheduleMaxDelayRun();
        EXPECT_EQ(Value("MaxDelayForTriggerTime", 1), std::to_string(c.deadline));
    }
}

// The delay run goes into root's crontab, through Debian's real `crontab` over a spool in a
// throw-away root.
class TaskMaxDelayTest : public scheduler_test::ConditionTest {
protected:
    void SetUp() override {
        SKIP_WITHOUT_THROWAWAY_ROOT();
        // Octal 01730 is the sticky bit, full access for the owner, and write and search without
        // read for the group.
        root_.Tmpfs("/var/spool/cron/crontabs", 01730);
    }

    static Texts Section() {
        std::string text, command;
        EXPECT_EQ(ReadCrontab("root", text, command), 0u);
        // Only the scheduler's own section is returned, so the comparison does not depend on other
        // lines of the crontab.
        return ReadCrontabImage(text).section;
    }

    test_support::ThrowawayRoot root_;
};

TEST_F(TaskMaxDelayTest, RunsAWaitingTaskOnceItsMaximumDelayHasPassed) {
    root_.Run([&] {
        // The user is uid 0 here, not kUid, because the delay line is looked up in root's crontab;
        // task and values are stored under 0 to match.
        crontab_user root(0, "root");
        task_file_record record = TaskRecord(1, kTaskEnabled);
        record.Task.FlagsEx = kTaskExMaxDelay | kTaskExTimeWindow;  // outside its window
        record.Task.FlagsLater = kPendingTimeWindow;
        record.Task.RecurringTimeIntervalStart = TimeOfDay(22, 0);
        record.Task.RecurringTimeIntervalDuration = 3600;
        scheduler_test::StoreTask(env_, 0, record);
        ASSERT_EQ(WriteTaskValueUInt32("MaxDelayForTriggerSecondsInterval", 0, 1, 600), 0u);
        // It is 06:07:08: the deadline is ten minutes ahead, and the clock jumps past it.
        const time_t deadline = Now() + 600;
        Texts section_at_wait;
        std::string deadline_at_wait;
        // The hook runs in the first pause, when the deadline and the cron line are written and
        // the run is not yet admitted. Both are captured here because the deadline is back to 0
        // after the run.
        OnSleep([&] {
            section_at_wait = Section();
            ReadTaskValueText("MaxDelayForTriggerTime", 0, 1, deadline_at_wait);
            // One second past the deadline of 06:17:08. A deadline equal to the current time does
            // not count as passed.
            SetNow(2024, 3, 5, 6, 17, 9);
        });
        crontab_task task(1, &root, &record, nullptr);
        flockhelper lock(task.GetTaskFilePath());
        ASSERT_EQ(lock.LockExclusive(true), 0);
        EXPECT_EQ(task.TryRun(lock), 0u);

        // 06:07:08 plus 600 seconds is 06:17:08, hence minute 17 and hour 6 in the cron line.
        EXPECT_EQ(section_at_wait,
                  Texts{"17 6 * * * /usr/lib/Veltran/Schedule/schedwrapper -m delay -i 1\n"});
        EXPECT_EQ(deadline_at_wait, std::to_string(deadline));
        // One pause, then the second look admits the run although its window opens only at 22:00.
        EXPECT_EQ(Sleeps(), std::vector<uint32_t>{5});
        std::string left;
        ReadTaskValueText("MaxDelayForTriggerTime", 0, 1, left);
        EXPECT_EQ(left, "0") << "the passed deadline is reset";
    });
}

}  // namespace
