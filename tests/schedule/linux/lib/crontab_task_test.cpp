/*
 * Checks the operations on a stored task inside the test process, without a wrapper program: a
 * test writes a task's files, calls crontab_task directly or through crontab_user and reads the
 * files back. Time belongs to the fixture, with a fixed clock and a sleep that notes its seconds
 * and can do a step meanwhile. Process ids in the internal data play the wrapper and its command:
 * this process for a live one, an ended process for a dead one, a forked command where a signal
 * must arrive. The last test covers the form of session ids.
 */
#include "schedule/linux/lib/crontab_task.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/session_id.h"
#include "schedule/linux/lib/task_value_file.h"
#include "tests/schedule/linux/lib/forked_process.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_objects.h"
#include "tests/schedule/linux/lib/wait_waiter.h"

namespace {

using scheduler_test::EndedProcessId;
using scheduler_test::Exists;
using scheduler_test::ForkedProcess;
using scheduler_test::Gate;
using scheduler_test::SchedulerEnv;
using scheduler_test::StoredTask;
using scheduler_test::TaskRecord;

// A fixed number, so that event texts such as "2 7 1000 5 1 0" can be written out in full.
constexpr int32_t kUid = 1000;

class CrontabTaskTest : public testing::Test {
protected:
    CrontabTaskTest() {
        SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(); });
        // The seconds are noted in order, and sleep_ then does what should have happened during
        // the sleep. With an empty sleep_ the scheduler's sleep returns at once.
        SchedulerDetail::SetSleepForTesting([this](uint32_t seconds) {
            sleeps_.push_back(seconds);
            if (sleep_) sleep_();
        });
    }

    std::string Dir(uint32_t id) const { return scheduler_test::TaskDir(env_, kUid, id); }
    std::string File(uint32_t id) const { return scheduler_test::TaskFile(env_, kUid, id); }
    std::string Idata(uint32_t id) const {
        return scheduler_test::InternalDataFile(env_, kUid, id);
    }
    void Store(const task_file_record& record) { scheduler_test::StoreTask(env_, kUid, record); }
    void StoreIdata(uint32_t id, uint32_t wrapper_pid, uint32_t task_pid) {
        scheduler_test::StoreInternalData(env_, kUid, id, wrapper_pid, task_pid);
    }
    task_file_record Stored(uint32_t id) const { return StoredTask(env_, kUid, id); }

    SchedulerEnv env_;
    crontab_user user_{kUid, "tester"};
    std::vector<uint32_t> sleeps_;
    std::function<void()> sleep_;  // what a sleep of the scheduler does meanwhile
};

TEST_F(CrontabTaskTest, CreatesTheTaskFileWithItsSecondsClearedAndItsInternalData) {
    env_.EnableLog();
    task_file_record record = TaskRecord(12, kTaskEnabled | kTaskTime, 5);
    // Times are given as second, minute, hour: 07:05:37, 10:00:12 and 08:30:05. Saving clears the
    // seconds, so the first becomes 07:05:00, while LastChanged below keeps its own.
    record.Task.Time = {37, 5, 7};
    record.Task.EndTime = {12, 0, 10};
    record.Task.RecurringTimeIntervalStart = {5, 30, 8};
    crontab_task task(12, &user_, &record, nullptr);
    EXPECT_EQ(task.GetTaskFilePath(), File(12));
    EXPECT_EQ(task.GetInternalDataPath(), Idata(12));
    EXPECT_EQ(task.GetTaskDirPath(), Dir(12));
    ASSERT_EQ(task.CreateTask(), 0u);

    const task_file_record stored = Stored(12);
    EXPECT_EQ(+stored.Id, 12u);
    EXPECT_EQ(+stored.Task.Time.Second, 0);
    EXPECT_EQ(+stored.Task.Time.Minute, 5);
    EXPECT_EQ(+stored.Task.EndTime.Second, 0);
    EXPECT_EQ(+stored.Task.RecurringTimeIntervalStart.Second, 0);
    // 2024-03-05 06:07:08 UTC as local time.
    const time_t fixed = scheduler_test::kFixedSecond;
    tm local{};
    localtime_r(&fixed, &local);
    EXPECT_EQ(+stored.Task.ReadOnly.LastChanged.Time.Second, local.tm_sec);
    EXPECT_EQ(+stored.Task.ReadOnly.LastChanged.Date.Year, 2024);
    EXPECT_EQ(+stored.Task.ReadOnly.LastTried.Date.Year, 0);
    const task_internal_data data = scheduler_test::StoredInternalData(env_, kUid, 12);
    EXPECT_EQ(+data.WrapperPid, 0u);
    EXPECT_EQ(+data.TaskPid, 0u);
    EXPECT_NE(env_.LogText().find("Task:Save:OK.Flags=0x11(TIME ENABLED)"), std::string::npos)
        << env_.LogText();

    // An existing internal data file stays as it is.
    StoreIdata(12, 5, 6);
    ASSERT_EQ(task.CreateTask(), 0u);
    EXPECT_EQ(+scheduler_test::StoredInternalData(env_, kUid, 12).WrapperPid, 5u);

    // Without a record or a file.
    EXPECT_EQ(crontab_task(12, &user_, nullptr, nullptr).Save(0), 0x5A5A5A5Bu);
    EXPECT_EQ(crontab_task(12, &user_, nullptr, nullptr).Load(), 0x5A5A5A5Bu);
    task_file_record missing = TaskRecord(13, 0);
    EXPECT_EQ(crontab_task(13, &user_, &missing, nullptr).Load(), 2u);
}

TEST_F(CrontabTaskTest, LoadMakesIdleATaskWhoseWrapperHasEnded) {
    const uint32_t ended = static_cast<uint32_t>(EndedProcessId());
    const uint32_t live = static_cast<uint32_t>(::getpid());
    struct Case {
        const char* name;
        uint8_t state;
        uint32_t wrapper_pid;
        uint8_t expected_state;
    };
    // The task turns idle when a wrapper is recorded and that process has ended. An id of 0 proves
    // nothing about a wrapper, so the third row stays waiting.
    const Case kCases[] = {
        {"waiting, its wrapper ended", kTaskWaiting, ended, kTaskIdle},
        {"running, its wrapper ended", kTaskRunning, ended, kTaskIdle},
        {"waiting, no wrapper recorded", kTaskWaiting, 0, kTaskWaiting},
        {"running, its wrapper alive", kTaskRunning, live, kTaskRunning},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        task_file_record record = TaskRecord(3, kTaskEnabled);
        record.Task.ReadOnly.State = c.state;
        Store(record);
        // 77 as the command's id lets the last check tell a repair, which sets both ids to 0, from
        // a load that leaves them alone.
        StoreIdata(3, c.wrapper_pid, 77);
        task_file_record loaded = TaskRecord(3, 0);
        ASSERT_EQ(crontab_task(3, &user_, &loaded, nullptr).Load(), 0u);
        EXPECT_EQ(+loaded.Task.ReadOnly.State, c.expected_state);
        EXPECT_EQ(+Stored(3).Task.ReadOnly.State, c.expected_state);
        const task_internal_data data = scheduler_test::StoredInternalData(env_, kUid, 3);
        const bool repaired = c.expected_state != c.state;
        EXPECT_EQ(+data.WrapperPid, repaired ? 0u : c.wrapper_pid);
        EXPECT_EQ(+data.TaskPid, repaired ? 0u : 77u);
    }
}

TEST_F(CrontabTaskTest, GetTaskInfoRemovesTheSessionsOfEndedCreatorsOnly) {
    task_file_record record = TaskRecord(4, kTaskEnabled);
    Store(record);
    const std::string ended = std::to_string(EndedProcessId());
    const std::string live = std::to_string(::getpid());
    // The third number of a session's name is the process that created it. With an ended creator
    // both the file and its pipe go. The 0 in "1709618828_5_0" names no process, and RunCounter is
    // no session, so these stay.
    const std::vector<std::string> gone = {"1709618828_123_" + ended + ".sess",
                                           "1709618828_123_" + ended + ".sess.fifo"};
    const std::vector<std::string> kept = {"1709618828_5_0.sess", "1709618828_5_0.sess.fifo",
                                           "1709618828_6_" + live + ".sess",
                                           "1709618828_6_" + live + ".sess.fifo", "RunCounter"};
    for (const auto* names : {&gone, &kept}) {
        for (const std::string& name : *names) {
            const std::string path = Dir(4) + "/" + name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".fifo") == 0)
                ASSERT_EQ(::mkfifo(path.c_str(), 0660), 0);
            else
                std::ofstream(path) << "1";
        }
    }
    task_file_record info = TaskRecord(4, 0);
    EXPECT_EQ(user_.GetTaskInfo(info), 0u);
    EXPECT_EQ(+info.Task.Flags, kTaskEnabled);
    for (const std::string& name : gone) EXPECT_FALSE(Exists(Dir(4) + "/" + name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(Exists(Dir(4) + "/" + name)) << name;

    task_file_record missing = TaskRecord(5, 0);
    EXPECT_EQ(crontab_task(5, &user_, &missing, nullptr).GetTaskInfo(), 15000u);
}

TEST_F(CrontabTaskTest, DeletesAnIdleTaskWithItsFolderAndOnlyMarksARunningOne) {
    task_file_record idle = TaskRecord(6, kTaskEnabled);
    Store(idle);
    StoreIdata(6, 0, 0);
    // The value file lies beside the task's two files and has to go with them before the folder
    // can be removed.
    ASSERT_EQ(WriteTaskValueUInt32("RunCounter", kUid, 6, 3), 0u);
    crontab_task task(6, &user_, &idle, nullptr);
    EXPECT_EQ(task.DeleteTask(), 0u);
    EXPECT_TRUE(task.IsDeleted());
    EXPECT_FALSE(Exists(Dir(6)));
    EXPECT_EQ(task.DeleteTask(), 15000u);

    task_file_record running = TaskRecord(7, kTaskEnabled);
    running.Task.ReadOnly.State = kTaskRunning;
    Store(running);
    // The test's own process plays the wrapper. With an ended one the load would make the task
    // idle, and it would be deleted instead of marked.
    StoreIdata(7, static_cast<uint32_t>(::getpid()), 0);
    crontab_task busy(7, &user_, &running, nullptr);
    EXPECT_EQ(busy.DeleteTask(), 0u);
    EXPECT_FALSE(busy.IsDeleted());
    EXPECT_TRUE(Exists(File(7)));
    EXPECT_TRUE(Exists(Idata(7)));
    EXPECT_EQ(+Stored(7).Task.ReadOnly.Flags, kRunDeletePending);

    // The end of the run deletes it.
    busy.CheckAutoDelete();
    EXPECT_EQ(+Stored(7).Task.ReadOnly.State, kTaskRunning) << "still running: marked again";
    // With an ended wrapper the load turns the task idle, and the mark set before then lets
    // CheckAutoDelete remove it, although the task has no AUTODELETE flag.
    StoreIdata(7, static_cast<uint32_t>(EndedProcessId()), 0);
    busy.CheckAutoDelete();
    EXPECT_FALSE(Exists(Dir(7)));
}

TEST_F(CrontabTaskTest, DeletesNothingWhenTheMarkOfARunningTaskCannotBeSaved) {
    task_file_record running = TaskRecord(8, kTaskEnabled);
    running.Task.ReadOnly.State = kTaskRunning;
    Store(running);
    StoreIdata(8, static_cast<uint32_t>(::getpid()), 0);
    // Another process reads the task file: a save, which needs the file to itself, is refused.
    Gate locked, done;
    const std::string file = File(8);
    // Locks of fcntl belong to a process and do not conflict within it, so the reader has to be
    // another process. l_len stays 0, which locks the whole file.
    ForkedProcess reader([&] {
        const int fd = ::open(file.c_str(), O_RDONLY);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0) return 1;
        locked.Open();
        return done.Await() ? 0 : 2;
    });
    // The two gates fix the order: the reader holds its lock before DeleteTask is called and keeps
    // it until DeleteTask has answered.
    ASSERT_TRUE(locked.Await());
    crontab_task task(8, &user_, &running, nullptr);
    EXPECT_EQ(task.DeleteTask(), 2u);
    done.Open();
    EXPECT_EQ(reader.Wait(), 0);
    EXPECT_FALSE(task.IsDeleted());
    EXPECT_TRUE(Exists(File(8)));
    EXPECT_EQ(+Stored(8).Task.ReadOnly.Flags, 0u);
}

// A stand-in for the wrapper: it starts a command and waits for it, as the wrapper waits for a
// task's command. The command has replaced its shell by `sleep` when the object is built.
class RunningCommand {
public:
    // The command is a grandchild of the test, so its id has to come back through the pipe. The
    // constructor then waits until the program is `sleep`, by which time a trap in shell_text has
    // been set.
    explicit RunningCommand(const std::string& shell_text) {
        int pipe_fds[2];
        EXPECT_EQ(::pipe(pipe_fds), 0);
        wrapper_ = std::make_unique<ForkedProcess>([&] {
            const pid_t command = ::fork();
            if (command == 0) {
                ::execl("/bin/sh", "sh", "-c", shell_text.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            static_cast<void>(::write(pipe_fds[1], &command, sizeof command));
            int status = 0;
            ::waitpid(command, &status, 0);
            return 0;
        });
        EXPECT_EQ(::read(pipe_fds[0], &command_, sizeof command_),
                  static_cast<ssize_t>(sizeof command_));
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        for (int i = 0; i < 500 && Name() != "sleep\n"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Name(), "sleep\n");
    }

    uint32_t command() const { return static_cast<uint32_t>(command_); }
    uint32_t wrapper() const { return static_cast<uint32_t>(wrapper_->pid()); }
    bool CommandAlive() const { return ::kill(command_, 0) == 0; }
    bool WrapperAlive() { return wrapper_->Running(); }

private:
    std::string Name() const {
        std::ifstream in("/proc/" + std::to_string(command_) + "/comm");
        std::string name;
        std::getline(in, name);
        return in ? name + "\n" : "";
    }

    std::unique_ptr<ForkedProcess> wrapper_;
    pid_t command_ = -1;
};

// Waits until `gone` holds, 300 ms at most: the scheduler's second of waiting for a signal.
void AwaitEnd(const std::function<bool()>& gone) {
    for (int i = 0; i < 30 && !gone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(CrontabTaskTest, TerminatesTheTasksOwnProcessOnly) {
    env_.EnableLog();
    const std::string waiter_path =
        env_.DataDir() + "/waitdata/waittask/1_0_9_" + std::to_string(::getpid()) + ".wait";
    scheduler_test::Waiter waiter(waiter_path);
    task_file_record record = TaskRecord(9, kTaskEnabled);
    Store(record);

    {  // A command that ends on SIGHUP: one second of waiting.
        RunningCommand command("exec /bin/sleep 60");
        StoreIdata(9, command.wrapper(), command.command());
        // The signal needs a moment to take effect. The hook waits for that in real time, so that
        // the scheduler finds the process gone after its sleep.
        sleep_ = [&] { AwaitEnd([&] { return !command.CommandAlive(); }); };
        EXPECT_EQ(crontab_task(9, &user_, &record, nullptr).TerminateTask(false), 0u);
        EXPECT_FALSE(command.CommandAlive());
        EXPECT_EQ(sleeps_, std::vector<uint32_t>{1});
    }
    {  // One that ignores it: SIGKILL after the first second.
        sleeps_.clear();
        // A signal ignored by the shell stays ignored after exec, so `sleep` survives SIGHUP. The
        // two sleeps of one second follow SIGHUP and SIGKILL.
        RunningCommand command("trap '' HUP; exec /bin/sleep 60");
        StoreIdata(9, command.wrapper(), command.command());
        sleep_ = [&] { AwaitEnd([&] { return !command.CommandAlive(); }); };
        EXPECT_EQ(user_.TerminateTask(record), 0u);
        EXPECT_FALSE(command.CommandAlive());
        EXPECT_EQ(sleeps_, (std::vector<uint32_t>{1, 1}));
    }
    {  // The wrapper that waits to run it.
        sleeps_.clear();
        RunningCommand command("trap '' HUP; exec /bin/sleep 60");
        StoreIdata(9, command.wrapper(), 0);
        sleep_ = [&] { AwaitEnd([&] { return !command.WrapperAlive(); }); };
        EXPECT_EQ(user_.TerminateTask(record), 15000u) << "no task process";
        EXPECT_EQ(user_.CancelWaitingTask(record), 0u);
        EXPECT_FALSE(command.WrapperAlive());
        ::kill(static_cast<pid_t>(command.command()), SIGKILL);
    }
    {  // A process that was given the id after the run was recorded.
        sleeps_.clear();
        sleep_ = nullptr;
        RunningCommand command("exec /bin/sleep 60");
        StoreIdata(9, 0, command.command());
        // The internal data is dated 3600 seconds back, so the process started long after the id
        // was written down and cannot be the task's. Nothing may be signalled, hence also no
        // sleep.
        const utimbuf an_hour_ago{::time(nullptr) - 3600, ::time(nullptr) - 3600};
        ASSERT_EQ(::utime(Idata(9).c_str(), &an_hour_ago), 0);
        EXPECT_EQ(crontab_task(9, &user_, &record, nullptr).TerminateTask(false), 15000u);
        EXPECT_TRUE(command.CommandAlive());
        EXPECT_TRUE(sleeps_.empty());
        ::kill(static_cast<pid_t>(command.command()), SIGKILL);
    }
    // No process recorded, or a number that is no process id.
    for (const uint32_t pid : {0u, 2147483648u}) {
        StoreIdata(9, 0, pid);
        EXPECT_EQ(crontab_task(9, &user_, &record, nullptr).TerminateTask(false), 15000u) << pid;
    }
    ::unlink(Idata(9).c_str());
    EXPECT_EQ(crontab_task(9, &user_, &record, nullptr).TerminateTask(false), 2u);
    task_file_record missing = TaskRecord(10, 0);
    EXPECT_EQ(crontab_task(10, &user_, &missing, nullptr).TerminateTask(false), 15000u);

    const std::vector<std::string> events = waiter.Received();
    // Three calls ended a process: by SIGHUP, by SIGKILL and by the cancelled wait. The refused
    // calls send no event.
    ASSERT_EQ(events.size(), 3u);
    for (const std::string& event : events)
        EXPECT_EQ(event.substr(0, event.find('\n') + 1), "2 9 1000 0 4 0\n");
    EXPECT_NE(env_.LogText().find("Task:TerminateTask:No process."), std::string::npos);
}

TEST_F(CrontabTaskTest, PostponesOnlyARunningTask) {
    task_file_record record = TaskRecord(11, kTaskEnabled);
    record.Task.ReadOnly.State = kTaskRunning;
    Store(record);
    EXPECT_EQ(user_.PostponeTask(record), 0u);
    EXPECT_EQ(+record.Task.ReadOnly.State, kTaskPostponed);
    EXPECT_EQ(+Stored(11).Task.ReadOnly.State, kTaskPostponed);
    // The first call changed the state in the record to postponed, so repeating it is refused. An
    // idle record is refused too, and the file keeps the state it had.
    EXPECT_EQ(user_.PostponeTask(record), 15006u);
    record.Task.ReadOnly.State = kTaskIdle;
    EXPECT_EQ(user_.PostponeTask(record), 15006u);
    EXPECT_EQ(+Stored(11).Task.ReadOnly.State, kTaskPostponed);
}

TEST_F(CrontabTaskTest, CancelsTheRetriesOfATaskThatExistsOnly) {
    task_file_record record = TaskRecord(12, kTaskEnabled);
    // The retries left are kept twice. The field in the task file goes from 2 to 0, while the
    // value file gets the maximum, 3; with 99 as the fallback, that 3 must have been stored.
    record.Task.ReadOnly.TaskFailedRetriesLeft = 2;
    Store(record);
    ASSERT_EQ(WriteTaskValueUInt32("TaskFailedRetriesMax", kUid, 12, 3), 0u);
    EXPECT_EQ(user_.CancelTaskRetries(12), 0u);
    EXPECT_EQ(+Stored(12).Task.ReadOnly.TaskFailedRetriesLeft, 0u);
    EXPECT_EQ(+Stored(12).Task.Flags, kTaskEnabled);
    uint32_t left = 0;
    ASSERT_EQ(ReadTaskValueUInt32("TaskFailedRetriesLeft", kUid, 12, left, 99), 0u);
    EXPECT_EQ(left, 3u);

    // A task that does not exist answers 2 and must not get a file through the attempt to change
    // it.
    EXPECT_EQ(user_.CancelTaskRetries(13), 2u);
    EXPECT_FALSE(Exists(File(13)));
}

TEST_F(CrontabTaskTest, DeletesAutomaticallyOnlyWithinItsDelay) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t run_flags;
        uint8_t state;
        uint32_t delay;
        std::vector<uint32_t> sleeps;
        bool deleted;
    };
    // The limit lies between 119 and 120: a delay of 119 is slept and the task deleted, one of 120
    // does neither. A pending deletion needs no AUTODELETE flag and ignores the delay, so its 500
    // is neither a bar nor slept.
    const Case kCases[] = {
        {"delay 120", kTaskAutoDelete, 0, kTaskIdle, 120, {}, false},
        {"delay 119", kTaskAutoDelete, 0, kTaskIdle, 119, {119}, true},
        {"delay 0", kTaskAutoDelete, 0, kTaskIdle, 0, {0}, true},
        {"no AUTODELETE", 0, 0, kTaskIdle, 5, {}, false},
        {"not idle", kTaskAutoDelete, 0, kTaskPostponed, 5, {}, false},
        {"a deletion pending", 0, kRunDeletePending, kTaskIdle, 500, {}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sleeps_.clear();
        task_file_record record = TaskRecord(14, kTaskEnabled | c.flags);
        record.Task.ReadOnly.Flags = c.run_flags;
        record.Task.ReadOnly.State = c.state;
        record.Task.AutoDeleteDelay = c.delay;
        Store(record);
        StoreIdata(14, 0, 0);
        crontab_task(14, &user_, &record, nullptr).CheckAutoDelete();
        EXPECT_EQ(sleeps_, c.sleeps);
        EXPECT_EQ(Exists(Dir(14)), !c.deleted);
    }
}

TEST_F(CrontabTaskTest, TellsEachWaiterTheEventsOfItsTasks) {
    const std::string pid = std::to_string(::getpid());
    const std::string common = env_.DataDir() + "/waitdata/waitcmn/";
    const std::string per_task = env_.DataDir() + "/waitdata/waittask/";
    // Task 7 is of product 5, task 8 of product 0 (any product).
    const std::string create7 = "2 7 1000 5 1 0\n", create8 = "2 8 1000 0 1 0\n";
    const std::string end7 = "2 7 1000 5 4 0\n", delete7 = "2 7 1000 5 2 0\n";
    const std::string delete8 = "2 8 1000 0 2 0\n";
    const std::vector<std::string> everything = {create7, create8, end7, delete8, delete7};
    struct Row {
        std::string path;
        std::vector<std::string> expected;
    };
    // A name in waitcmn gives product and process, one in waittask also the task; product 0 in a
    // name takes tasks of any product. The common waiter for product 6 hears of task 8, which is
    // of product 0, but not of task 7, of product 5. A waiter on one task is stricter: "1_5_8"
    // gets nothing from task 8.
    const std::vector<Row> rows = {
        {common + "1_0_" + pid + ".wait", everything},
        {common + "1_5_" + pid + ".wait", everything},
        {common + "1_6_" + pid + ".wait", {create8, delete8}},
        {per_task + "1_0_7_" + pid + ".wait", {create7, end7, delete7}},
        {per_task + "1_5_7_" + pid + ".wait", {create7, end7, delete7}},
        {per_task + "1_6_7_" + pid + ".wait", {}},
        {per_task + "1_5_8_" + pid + ".wait", {}},
        {per_task + "1_0_8_" + pid + ".wait", {create8, delete8}},
    };
    std::vector<std::unique_ptr<scheduler_test::Waiter>> waiters;
    for (const Row& row : rows)
        waiters.push_back(std::make_unique<scheduler_test::Waiter>(row.path));

    task_file_record seven = TaskRecord(7, kTaskEnabled, 5);
    task_file_record eight = TaskRecord(8, kTaskEnabled, 0);
    ASSERT_EQ(crontab_task(7, &user_, &seven, nullptr).CreateTask(), 0u);
    ASSERT_EQ(crontab_task(8, &user_, &eight, nullptr).CreateTask(), 0u);
    {
        RunningCommand command("exec /bin/sleep 60");
        StoreIdata(7, 0, command.command());
        sleep_ = [&] { AwaitEnd([&] { return !command.CommandAlive(); }); };
        ASSERT_EQ(user_.TerminateTask(seven), 0u);
        // The hook refers to `command`, which ends with this block, so it must be gone before a
        // later sleep could call it.
        sleep_ = nullptr;
    }
    ASSERT_EQ(user_.DeleteTask(eight), 0u);
    ASSERT_EQ(user_.DeleteTask(seven), 0u);

    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].path);
        std::vector<std::string> texts;
        for (const std::string& block : waiters[i]->Received()) {
            // Each event fills a block of 1024 bytes; the text ends at the first line break and
            // the rest is cut off here.
            EXPECT_EQ(block.size(), 1024u);
            texts.push_back(block.substr(0, block.find('\n') + 1));
        }
        EXPECT_EQ(texts, rows[i].expected);
    }
}

TEST(SessionIdTest, TakesOnlyTheSchedulersOwnForm) {
    for (const char* id : {"1709618828_123456_4242", "0_0_0", "1_2_3"})
        EXPECT_TRUE(IsValidSessionId(id)) << id;
    // 126 digits and the four characters of "_2_3" make 130. The form is right, so the length
    // alone has it refused.
    const std::string long_id = std::string(126, '1') + "_2_3";
    // The other ids miss a number, have one too many or carry characters other than digits and
    // underscores, some of which would change a path or a command line.
    for (const std::string& id :
         {std::string(""), std::string("1_2"), std::string("1_2_3_4"), std::string("1__3"),
          std::string("_1_2_3"), std::string("1_2_3_"), std::string("1_2_3/../x"),
          std::string("1_2_3 -m cron"), std::string("1_2_3\n"), std::string("a_b_c"), long_id})
        EXPECT_FALSE(IsValidSessionId(id)) << id;

    SchedulerEnv env;
    crontab_user user(kUid, "tester");
    crontab_task good(3, &user, nullptr, "1_2_3");
    EXPECT_TRUE(good.HasSession());
    EXPECT_EQ(good.GetSessionFilePath(), scheduler_test::TaskDir(env, kUid, 3) + "/1_2_3.sess");
    EXPECT_EQ(good.GetSessionPipePath(), good.GetSessionFilePath() + ".fifo");
    // An id that is refused leaves the task without a session and with an empty path, so its
    // "../.." does not end up in a file name.
    crontab_task bad(3, &user, nullptr, "../../1_2_3");
    EXPECT_FALSE(bad.HasSession());
    EXPECT_EQ(bad.GetSessionFilePath(), "");
}

}  // namespace
