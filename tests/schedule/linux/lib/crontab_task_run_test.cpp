// Runs of tasks end to end: the caller's RunTask starts the wrapper program (schedwrapper_helper,
// built from the library) for a session, the wrapper runs the task's real command through the
// shell and reports, and the end of the command is recorded. Also the runs that must end the
// caller's wait without a report, and stand-ins for wrappers that misbehave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "schedule/linux/lib/crontab_mutex.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/record_file.h"
#include "schedule/linux/lib/scheduler_command.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/wrapper_command.h"
#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_objects.h"
#include "tests/schedule/linux/lib/test_wrapper.h"
#include "tests/schedule/linux/lib/wait_waiter.h"
#include "tests/support/fake_programs.h"
#include "tests/support/loopback_listener.h"

namespace {

using scheduler_test::AwaitThat;

using scheduler_test::Exists;
using scheduler_test::ShellTask;
using scheduler_test::TaskRecord;
using scheduler_test::UserName;

// The wrapper runs as the user of the test.
const uint32_t kUid = ::getuid();

std::u16string Wide(const std::string& path) { return Common::U16StringFromUtf8(path.c_str()); }

// Gives each test its own scheduler folder, the wrapper program and a user object for RunTask. A
// wrapper is a separate process that goes on after RunTask has answered, so a test waits for
// wrapper_.AwaitEnded before it checks what a finished run left behind.
class TaskRunTest : public testing::Test {
protected:
    TaskRunTest() { env_.EnableLog(); }

    std::string Dir(uint32_t id) const { return scheduler_test::TaskDir(env_, kUid, id); }
    // Writes the task and its internal data with both process ids at 0, which is how a task looks
    // that nobody runs.
    void Store(const task_file_record& record) {
        scheduler_test::StoreTask(env_, kUid, record);
        scheduler_test::StoreInternalData(env_, kUid, record.Id, 0, 0);
    }
    // A file that a wrapper is writing cannot be read for that moment: the next reading counts.
    task_file_record Stored(uint32_t id) const {
        task_file_record record = TaskRecord(0, 0);
        EXPECT_TRUE(AwaitThat([&] {
            return LoadRecordFromFile(&record, kTaskFileFields,
                                      Wide(scheduler_test::TaskFile(env_, kUid, id)).c_str()) == 0;
        }));
        return record;
    }
    task_internal_data Idata(uint32_t id) const {
        // Both ids start at a value other than 0, because the tests take 0 for "no process": a
        // file that could not be loaded must not look like a run that has ended.
        task_internal_data data{0xFFFFFFFF, 0xFFFFFFFF};
        EXPECT_TRUE(AwaitThat([&] {
            return LoadRecordFromFile(
                       &data, kInternalDataFields,
                       Wide(scheduler_test::InternalDataFile(env_, kUid, id)).c_str()) == 0;
        }));
        return data;
    }
    // The record handed over holds just the id; the command comes from the file that Store wrote.
    // A test that needs the record afterwards calls user_.RunTask itself.
    uint32_t Run(uint32_t id, bool postponed = false) {
        task_file_record record = TaskRecord(id, 0);
        return user_.RunTask(postponed, record);
    }
    std::string Work(const std::string& name) const { return env_.temp().Join(name); }
    // The task's id and then this process's id end the name: task 4 in process 4242 gives
    // "1_0_4_4242.wait". The tests build their waiter before the run, or its first events would
    // find nobody to take them.
    std::string Waitfile(uint32_t id) const {
        return env_.DataDir() + "/waitdata/waittask/1_0_" + std::to_string(id) + "_" +
               std::to_string(::getpid()) + ".wait";
    }

    scheduler_test::SchedulerEnv env_;
    scheduler_test::TestWrapper wrapper_{env_};
    crontab_user user_{static_cast<int32_t>(kUid), UserName()};
};

TEST_F(TaskRunTest, RecordsTheExitCodeOfTheCommand) {
    struct Case {
        const char* arguments;
        uint32_t exit_code;
        bool success;
    };
    // The single quotes keep the outer shell from expanding $$, so the inner shell kills itself. A
    // command ended by a signal has no exit code of its own and is recorded as 1, a failure.
    const Case kCases[] = {
        {"-c 'exit 3'", 3, false},
        {"-c 'exit 0'", 0, true},
        {"-c 'kill -KILL $$'", 1, false},  // ended by a signal
    };
    uint32_t id = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.arguments);
        ++id;
        task_file_record task = ShellTask(id, c.arguments);
        // 77 and the stamp of 2020 are values that no case produces. After "exit 3" they must
        // still be there; after "exit 0" the code must be 0 and the old stamp overwritten.
        task.Task.ReadOnly.PreviousSuccessful.ExitCode = 77;
        task.Task.ReadOnly.PreviousSuccessful.Run = scheduler_test::Stamp(2020, 1, 2, 3, 4);
        Store(task);
        scheduler_test::Waiter waiter(Waitfile(id));
        EXPECT_EQ(Run(id), 0u);
        // AwaitEnded counts wrappers, not task ids. Here the two agree because the ids start at 1
        // and each case makes one run.
        ASSERT_TRUE(wrapper_.AwaitEnded(id));
        const task_run_state stored = Stored(id).Task.ReadOnly;
        EXPECT_EQ(+stored.State, kTaskIdle);
        EXPECT_EQ(+stored.Last.ExitCode, c.exit_code);
        EXPECT_EQ(+stored.PreviousSuccessful.ExitCode, c.success ? 0u : 77u);
        EXPECT_EQ(std::memcmp(&stored.PreviousSuccessful, &stored.Last, sizeof stored.Last) == 0,
                  c.success)
            << "the whole run is copied";
        EXPECT_EQ(waiter.Events(),
                  (std::vector<std::string>{"3:0", "8:0", "9:" + std::to_string(c.exit_code)}));
        const task_internal_data data = Idata(id);
        EXPECT_EQ(+data.WrapperPid, 0u);
        EXPECT_EQ(+data.TaskPid, 0u);
    }
}

// Walks one run through waiting, running and idle. The test holds a mutex for the first state and
// a FIFO for the second, so each lasts until it has been checked, however fast the wrapper is.
TEST_F(TaskRunTest, ReleasesTheCallerOnceTheRunWaitsAndStartsItWhenTheMutexIsFree) {
    const std::string gate = Work("gate");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until somebody opens it for writing, so the command stays
    // running until the test writes to the gate.
    task_file_record task = ShellTask(4, "-c 'read line < " + gate + "'");
    // Bit 2 of the mask (1 << 2 = 0x4) stands for the mutex with number 2, the one locked below.
    task.Task.Mutexes = 0x4;
    task.Task.FlagsLater = kPendingMutex;
    Store(task);
    scheduler_test::Waiter waiter(Waitfile(4));
    auto mutex = std::make_unique<crontab_mutex>(2);
    ASSERT_EQ(mutex->Lock(), 0);

    task_file_record record = TaskRecord(4, 0);
    EXPECT_EQ(user_.RunTask(false, record), 0u);
    EXPECT_EQ(+record.Task.ReadOnly.State, kTaskWaiting);
    EXPECT_EQ(+record.Task.Type, 7) << "the caller's record tells that the run waits";
    EXPECT_EQ(+record.Task.ReadOnly.Flags, kRunSessionReleased);
    const task_internal_data waiting = Idata(4);
    EXPECT_NE(+waiting.WrapperPid, 0u);
    EXPECT_EQ(+waiting.TaskPid, 0u);

    mutex.reset();
    ASSERT_TRUE(AwaitThat([&] { return Idata(4).TaskPid != 0; }));
    const task_internal_data running = Idata(4);
    // The wrapper that waited starts the command itself; no second one takes over, so
    // AwaitEnded(1) is enough below.
    EXPECT_EQ(+running.WrapperPid, +waiting.WrapperPid);
    EXPECT_EQ(+Stored(4).Task.ReadOnly.State, kTaskRunning);
    EXPECT_EQ(+Stored(4).Task.ReadOnly.ProcessId, +running.TaskPid);
    // "read" gets a full line and returns 0, which is the exit code in the last event, "9:0".
    std::ofstream(gate) << "go\n";  // lets the command end
    ASSERT_TRUE(wrapper_.AwaitEnded(1));
    const task_internal_data ended = Idata(4);
    EXPECT_EQ(+ended.WrapperPid, 0u);
    EXPECT_EQ(+ended.TaskPid, 0u);
    EXPECT_EQ(+Stored(4).Task.ReadOnly.State, kTaskIdle);
    EXPECT_EQ(waiter.Events(), (std::vector<std::string>{"3:0", "6:4", "8:0", "9:0"}));
}

TEST_F(TaskRunTest, RunsTheCommandInItsFolderWithItsRunMode) {
    const std::string work = Work("work");
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    // ?RunMode? stands twice so that the output shows whether each occurrence is replaced. The
    // relative names "mode" and "folder" land in the task's folder if the command is started
    // there.
    task_file_record manual = ShellTask(5, "-c 'echo ?RunMode? ?RunMode? > mode; pwd > folder'");
    scheduler_test::CopyText(manual.Task.ExecDir, Common::U16StringFromUtf8(work.c_str()));
    Store(manual);
    EXPECT_EQ(Run(5), 0u);
    ASSERT_TRUE(wrapper_.AwaitEnded(1));
    EXPECT_EQ(test_support::ReadFileOrDie(work + "/mode"), "1 1\n");
    char real[PATH_MAX];
    ASSERT_NE(::realpath(work.c_str(), real), nullptr);
    EXPECT_EQ(test_support::ReadFileOrDie(work + "/folder"), std::string(real) + "\n");

    // A retry run, as cron starts it: the command line ends with " /retry".
    task_file_record retry = ShellTask(6, "-c 'echo \"$0\" ?RunMode? > " + work + "/retry'");
    Store(retry);
    // With "sh -c", the first word after the command string becomes $0, so the appended "/retry"
    // turns up there and the output is "/retry 14". RunWait returns after the wrapper has ended,
    // so the file can be read at once.
    EXPECT_EQ(WrapperCommand(6, kModeRetry).RunWait(0), 0u);
    EXPECT_EQ(test_support::ReadFileOrDie(work + "/retry"), "/retry 14\n");
    EXPECT_NE(env_.LogText().find("Do exec for <<\"/bin/sh\" -c 'echo \"$0\" ?RunMode? > " + work +
                                  "/retry' /retry>>."),
              std::string::npos)
        << env_.LogText();
}

// The command line puts the application between double quotes, where the shell still gives meaning
// to a quote, $, a backtick and a backslash. Names with these are refused with 87 before the
// command starts; a blank has no effect inside the quotes.
TEST_F(TaskRunTest, RefusesAnApplicationThatTheShellWouldReadMore) {
    const std::string work = Work("apps");
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
    struct Case {
        const char* name;  // of a link to /bin/sh in the folder
        uint32_t expected;
    };
    const Case kCases[] = {
        {"sh\"; touch made; \"x", 87},
        {"sh$(touch made)", 87},
        {"sh`touch made`", 87},
        {"sh\\", 87},
        {"plain sh", 0},  // the same link, and blanks, are fine
    };
    uint32_t id = 10;
    size_t runs = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string app = work + "/" + c.name;
        // The link makes each name that of a real program, so a refusal comes from the characters
        // alone and not from a missing file.
        ASSERT_EQ(::symlink("/bin/sh", app.c_str()), 0);
        task_file_record task = ShellTask(++id, "-c 'exit 0'");
        scheduler_test::CopyText(task.Task.ExecApp, Common::U16StringFromUtf8(app.c_str()));
        scheduler_test::CopyText(task.Task.ExecDir, Common::U16StringFromUtf8(work.c_str()));
        Store(task);
        EXPECT_EQ(Run(id), c.expected);
        ASSERT_TRUE(wrapper_.AwaitEnded(++runs));
        EXPECT_FALSE(Exists(work + "/made"));
        EXPECT_EQ(Stored(id).Task.ReadOnly.Last.Run.Date.Year != 0, c.expected == 0)
            << "started or not";
        EXPECT_EQ(+Stored(id).Task.ReadOnly.LastError, c.expected);
    }
}

TEST_F(TaskRunTest, ReportsAnApplicationThatDoesNotExist) {
    task_file_record task = ShellTask(15, "-c 'exit 0'");
    scheduler_test::CopyText(task.Task.ExecApp, u"/nonexistent/sh");
    Store(task);
    EXPECT_EQ(Run(15), 15018u);
    ASSERT_TRUE(wrapper_.AwaitEnded(1));
    EXPECT_EQ(+Stored(15).Task.ReadOnly.LastError, 15018u);
    EXPECT_EQ(+Stored(15).Task.ReadOnly.State, kTaskIdle);
}

TEST_F(TaskRunTest, ReportsADependentRunWhoseLineCannotBeRemoved) {
    task_file_record task = ShellTask(16, "-c 'exit 0'");
    task.Task.FlagsEx = kTaskExDependent;
    Store(task);
    // The wrappers' crontab now fails whatever it is asked.
    test_support::FakeProgramFolder(env_.temp().Join("wrapper-bin")).Add("crontab", "exit 1");
    // The fake exits with 1, yet caller and log both get 127. The line of a dependent task has to
    // be removed before its command starts, so this failure ends the run.
    EXPECT_EQ(Run(16), 127u);
    ASSERT_TRUE(wrapper_.AwaitEnded(1));
    EXPECT_NE(env_.LogText().find("Can't cancel task scheduling. code=127"), std::string::npos);
    EXPECT_EQ(+Stored(16).Task.ReadOnly.Last.Run.Date.Year, 0) << "the command never started";
}

TEST_F(TaskRunTest, KeepsSubstitutedValuesOutOfTheLog) {
    env_.SetSubstitution(u"SECRET", u"pa55-w0rd");
    const std::string out = Work("out");
    // The stored command holds the name between asterisks. The value replaces it in the line that
    // the shell gets, as the output file shows, but not in the line that is logged.
    Store(ShellTask(7, "-c 'echo \"*SECRET*\" > " + out + "'"));
    EXPECT_EQ(Run(7), 0u);
    ASSERT_TRUE(wrapper_.AwaitEnded(1));
    EXPECT_EQ(test_support::ReadFileOrDie(out), "pa55-w0rd\n");
    const std::string log = env_.LogText();
    EXPECT_EQ(log.find("pa55-w0rd"), std::string::npos) << log;
    EXPECT_NE(log.find("Do exec for <<\"/bin/sh\" -c 'echo \"*SECRET*\" > " + out + "'>>."),
              std::string::npos)
        << log;
}

// Cron's runs, in this process with the clock at 07:07:08 in Central Europe.
TEST_F(TaskRunTest, StartsCronRunsOnScheduleAndOneInThreeWithASkipCount) {
    scheduler_test::ScopedZone zone(scheduler_test::kCentralEurope);
    SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(); });
    const std::string runs = Work("runs");
    const auto cron_task = [&](uint32_t id, uint8_t hour, uint8_t minute) {
        task_file_record task = ShellTask(id, "-c 'echo run >> " + runs + "'");
        const task_parameters timed = scheduler_test::TimeTask(kTriggerDaily, hour, minute);
        task.Task.Flags = timed.Flags;
        task.Task.Time = timed.Time;
        return task;
    };
    // Makes a cron run without a session and without a separate process, because the test's clock
    // and zone hold in this process.
    const auto cron_run = [&](uint32_t id) {
        task_file_record record;
        int32_t exit_code = -1;
        return crontab_task(id, &user_, nullptr, nullptr)
            .ExecuteFromWrapper(kModeCron, exit_code, &record);
    };

    task_file_record later = cron_task(20, 9, 0);
    later.Task.ReadOnly.LastError = 33;
    Store(later);
    EXPECT_EQ(cron_run(20), 15014u);
    EXPECT_EQ(+Stored(20).Task.ReadOnly.LastError, 33u) << "a run outside the schedule is no try";
    EXPECT_FALSE(Exists(runs));

    task_file_record skipping = cron_task(21, 7, 7);
    skipping.Task.FlagsEx = kTaskExSkipCounter;
    // With a skip count of 2, two due runs are refused with 15006 and the third starts the command
    // and sets the counter back: 1, 2, 0, then the same again. Six calls give two lines in `runs`.
    skipping.Task.SkipCount = 2;
    Store(skipping);
    std::vector<uint32_t> answers, counts;
    for (int i = 0; i < 6; ++i) {
        answers.push_back(cron_run(21));
        counts.push_back(Stored(21).Task.RunSkipCount);
    }
    EXPECT_EQ(answers, (std::vector<uint32_t>{15006, 15006, 0, 15006, 15006, 0}));
    EXPECT_EQ(counts, (std::vector<uint32_t>{1, 2, 0, 1, 2, 0}));
    EXPECT_EQ(test_support::ReadFileOrDie(runs), "run\nrun\n");
}

TEST_F(TaskRunTest, StartsADependentTaskAfterItsDelayWhenARunEnds) {
    const std::string out = Work("out");
    task_file_record finished = ShellTask(30, "-c 'exit 0'");
    scheduler_test::CopyText(finished.Task.Guid, u"G30");
    Store(finished);
    task_file_record dependent = ShellTask(31, "-c 'echo ran > " + out + "'");
    dependent.Task.FlagsEx = kTaskExDependent;
    Store(dependent);
    // The last argument is the length of the text, 3 for "G30". The value belongs to task 31 and
    // names task 30 by its Guid.
    ASSERT_EQ(WriteTaskValueFile("TaskFinishedOrPolicyGuid", kUid, 31, "G30", 3), 0u);
    ASSERT_EQ(WriteTaskValueUInt32("TaskFinishedCriteria", kUid, 31, 4), 0u);  // either way
    // Too soon for cron: the wrapper is started at once and waits the seconds itself.
    ASSERT_EQ(WriteTaskValueUInt32("TaskFinishedSecondsInterval", kUid, 31, 30), 0u);
    EXPECT_EQ(Run(30), 0u);
    // Two wrappers end, that of task 30 and the one started for task 31. One sleep of 30 means the
    // interval is waited in one piece.
    ASSERT_TRUE(wrapper_.AwaitEnded(2));
    EXPECT_EQ(test_support::ReadFileOrDie(out), "ran\n");
    EXPECT_EQ(wrapper_.Sleeps(), std::vector<uint32_t>{30});
    EXPECT_EQ(+Stored(31).Task.ReadOnly.LastTryType, 1) << "a run of mode \"run\"";
}

TEST_F(TaskRunTest, AnswersAPostponedRunThatTheSkipCounterRefuses) {
    task_file_record task = ShellTask(8, "-c 'exit 0'");
    task.Task.FlagsEx = kTaskExSkipCounter;
    task.Task.SkipCount = 2;
    Store(task);
    EXPECT_EQ(Run(8, true), 15006u);
    EXPECT_EQ(+Stored(8).Task.RunSkipCount, 1u);
    ASSERT_TRUE(wrapper_.AwaitEnded(1));
    EXPECT_EQ(wrapper_.Runs()[0].answer, 0u) << "a skipped run is no failure of the wrapper";
}

TEST_F(TaskRunTest, AnswersWhenTheWrapperDiesAfterItOpenedThePipe) {
    // The host test connects to a listener that never answers: the wrapper waits there, with
    // the session's pipe open and without the task lock, until it is killed.
    test_support::UnansweredListener host;
    task_file_record task = ShellTask(9, "-c 'exit 0'");
    task.Task.FlagsEx = kTaskExHostAvailable;
    Store(task);
    ASSERT_EQ(WriteTaskValueFile("HostToBeAvailableName", kUid, 9, "127.0.0.1", 9), 0u);
    ASSERT_EQ(WriteTaskValueUInt32("HostToBeAvailablePort", kUid, 9, host.port()), 0u);
    // Run(9) blocks until the wrapper is gone, so the kill must come from another process, forked
    // before the call. Its exit code tells what failed: 1 if no wrapper id appeared, 2 if the
    // signal could not be sent.
    scheduler_test::ForkedProcess killer([&] {
        if (!AwaitThat([&] { return Idata(9).WrapperPid != 0; })) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the connect
        return ::kill(static_cast<pid_t>(Idata(9).WrapperPid), SIGKILL) == 0 ? 0 : 2;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(9), 127u);
    EXPECT_EQ(killer.Wait(), 0) << "the wrapper was killed";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(+Stored(9).Task.ReadOnly.Last.Run.Date.Year, 0) << "the command never started";
}

TEST_F(TaskRunTest, AnswersAfterAMinuteOfAFreeTaskLockWithoutAWrapper) {
    test_support::FakeProgramFolder bin(env_.temp().Join("early"));
    SchedulerDetail::SetWrapperPathForTesting(bin.Add("schedwrapper", "exit 0"));
    // Twenty seconds pass at each look at the clock.
    int64_t looks = 0;
    // The readings are 0, 20, 40 and 60 seconds after the fixed time, so the fourth look is a
    // minute after the first and no real minute is needed.
    SchedulerDetail::SetClockForTesting(
        [&] { return scheduler_test::FixedTime(scheduler_test::kFixedSecond + 20 * looks++); });
    Store(ShellTask(10, "-c 'exit 0'"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(10), 127u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(bin.Calls("schedwrapper").size(), 1u);
    EXPECT_EQ(test_support::ListDirectory(Dir(10)),
              (std::vector<std::string>{"10.idata", "10.tsk"}))
        << "the session's files are gone";
}

TEST_F(TaskRunTest, LeavesTheRunToTheWrapperWhenTheCallerHasGone) {
    const std::string out = Work("out");
    Store(ShellTask(11, "-c 'echo ran > " + out + "'"));
    // The caller starts the wrapper and ends before it opens its end of the pipe.
    scheduler_test::ForkedProcess caller([&] {
        // The observer is called from within RunTask. At the command with " -s ", which starts the
        // wrapper for a session, it runs the command itself and then ends the process, so RunTask
        // does not get as far as the pipe.
        SchedulerDetail::SetCommandObserverForTesting([](const std::string& command) {
            if (command.find(" -s ") == std::string::npos) return;
            static_cast<void>(std::system(command.c_str()));
            ::_exit(0);
        });
        crontab_user user(static_cast<int32_t>(kUid), UserName());
        task_file_record record = TaskRecord(11, 0);
        user.RunTask(false, record);
        // Reached if no such command was seen; the 0 expected below thus proves that the caller
        // ended inside RunTask.
        return 1;
    });
    EXPECT_EQ(caller.Wait(), 0);
    ASSERT_TRUE(wrapper_.AwaitEnded(1));
    EXPECT_EQ(test_support::ReadFileOrDie(out), "ran\n");
    EXPECT_EQ(+Stored(11).Task.ReadOnly.Last.ExitCode, 0u);
    EXPECT_EQ(+Stored(11).Task.ReadOnly.State, kTaskIdle);
}

TEST_F(TaskRunTest, AnswersTwoForAResultFileThatCannotBeRead) {
    Store(ShellTask(12, "-c 'exit 0'"));
    // A stand-in for the wrapper that reports with a result file of the test's.
    const std::string result = Work("result");
    test_support::FakeProgramFolder bin(env_.temp().Join("reporting"));
    SchedulerDetail::SetWrapperPathForTesting(
        bin.Add("schedwrapper", "s=$6; d=" + Dir(12) + "; flock -x $d/12.tsk true; cp " + result +
                                    " $d/$s.sess; printf 'Finished\\n' > $d/$s.sess.fifo"));
    std::string valid;
    const task_session_result code{42};
    ASSERT_EQ(RecordToText(&code, kSessionResultFields, valid), 0u);
    std::string oversized = valid;
    // The filler goes in as a comment before the closing tag, so the text stays well formed and
    // its size alone sets it apart: 1 << 20 is 1048576 characters.
    oversized.insert(oversized.rfind("</Root>"), "<!--" + std::string(1 << 20, 'x') + " -->");
    struct Case {
        const char* name;
        std::string content;
        uint32_t expected;
    };
    const Case kCases[] = {
        {"a valid result", valid, 42},
        {"a damaged result", valid.substr(0, valid.size() / 2), 2},
        {"a result of 1 MiB", oversized, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::ofstream(result, std::ios::trunc) << c.content;
        EXPECT_EQ(Run(12), c.expected);
    }
    EXPECT_EQ(bin.Calls("schedwrapper").size(), 3u);
}

TEST_F(TaskRunTest, CarriesOutRequestsCountedDuringARunOneAfterTheOther) {
    const std::string gate = Work("gate"), runs = Work("runs"), open = Work("open");
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    // The command waits at the gate as long as the file `open` is missing. That holds the first
    // run in place while the two requests arrive; the later runs find the file and go straight
    // through.
    task_file_record task =
        ShellTask(13, "-c 'echo start >> " + runs + "; [ -e " + open + " ] || read line < " + gate +
                          "; echo end >> " + runs + "'");
    task.Task.FlagsEx = kTaskExCountRequests;
    Store(task);
    // Run answers 0 once the command has started, not when it has ended, so the next two calls
    // meet a running task, get 15001 and are counted.
    EXPECT_EQ(Run(13), 0u);
    EXPECT_EQ(Run(13), 15001u);
    EXPECT_EQ(Run(13), 15001u);
    uint32_t counted = 0;
    ASSERT_EQ(ReadTaskValueUInt32("RunCounter", kUid, 13, counted, 0), 0u);
    EXPECT_EQ(counted, 2u);
    // `open` must exist before the gate is written to. Otherwise a following run could stop at the
    // gate, where nobody writes any more.
    std::ofstream(open).flush();
    std::ofstream(gate) << "go\n";
    // The first run, the two requests, and the two runs that carry them out.
    ASSERT_TRUE(wrapper_.AwaitEnded(5));
    EXPECT_EQ(wrapper_.Runs().size(), 5u);
    EXPECT_EQ(test_support::ReadFileOrDie(runs), "start\nend\nstart\nend\nstart\nend\n");
    EXPECT_EQ(+Stored(13).Task.ReadOnly.State, kTaskIdle);
    // The fallback is 99 here, so the 0 must come from a stored value and not from a missing one.
    ASSERT_EQ(ReadTaskValueUInt32("RunCounter", kUid, 13, counted, 99), 0u);
    EXPECT_EQ(counted, 0u);
}

}  // namespace
