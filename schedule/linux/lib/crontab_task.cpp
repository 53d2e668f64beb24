/*
 * Carries out the operations on one task through its files: creating, loading, saving, deleting,
 * terminating and postponing it, and telling waiting processes about it. The caller's record is
 * the working copy; Load fills it from the task file and Save writes it back, while the internal
 * data file holds the process ids of a run. CreateTask, GetTaskInfo, DeleteTask and TerminateTask
 * take the task lock themselves, whereas Load and Save leave locking to their caller.
 * NotifyWaiters has a lock of its own, which is taken after the task lock where both are held.
 */
#include "schedule/linux/lib/crontab_task.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/crontab_mutex.h"
#include "schedule/linux/lib/crontab_server.h"
#include "schedule/linux/lib/crontab_task_log.h"
#include "schedule/linux/lib/crontab_user.h"
#include "schedule/linux/lib/dir_entries.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/process_alive.h"
#include "schedule/linux/lib/process_start_time.h"
#include "schedule/linux/lib/record_file.h"
#include "schedule/linux/lib/record_tables.h"
#include "schedule/linux/lib/scheduler_clock.h"
#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/scheduler_sleep.h"
#include "schedule/linux/lib/scheduler_text.h"
#include "schedule/linux/lib/session_id.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/wait_message.h"

namespace {

constexpr uint32_t kWaitMessageKind = 2;
// Longer delays are left to the scheduler's other means.
constexpr uint32_t kMaxAutoDeleteDelay = 119;
// A process that started this long after the internal data was written is not the run's: the
// run's process had started before it was recorded. The slack covers the coarse clocks.
constexpr int64_t kStartSlackNanoseconds = 1000000000;

std::u16string Wide(const std::string& path) { return Common::U16StringFromUtf8(path.c_str()); }

// access judges by the real user and group ids of the process, not the effective ones.
bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// A time of 1 s and 5 ns gives 1000000005. The seconds are widened before the multiplication, and
// 64 bits hold about 292 years on either side of the epoch.
int64_t Nanoseconds(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Whether the process of `pid` is one that started after `recorded`, so that the id was
// given to it after the process recorded then had ended.
bool StartedAfter(uint32_t pid, const timespec& recorded) {
    timespec start{};
    // With the data written at 100.0 s, a process started at 100.8 s still counts as the run's,
    // and one started at 101.5 s does not. When the start time cannot be read the answer is false,
    // so the process is taken for the run's.
    return GetProcessStartTime(pid, start) &&
           Nanoseconds(start) > Nanoseconds(recorded) + kStartSlackNanoseconds;
}

}  // namespace

// The object keeps pointers to the record and the owner, so both must outlive it. task_ points
// into the record and is null exactly when the record is, which is why the methods test either of
// the two.
crontab_task::crontab_task(uint32_t id, crontab_user* owner, task_file_record* record,
                           const char* session_id)
    : id_(id),
      file_record_(record),
      task_(record == nullptr ? nullptr : &record->Task),
      owner_(owner) {
    if (owner == nullptr) {
        TASK_LOG(kSchedulerChange, "crontab_task", "Invalid owner");
        return;
    }
    task_dir_ = SchedulerTaskDirPath(static_cast<uint32_t>(owner->GetUid()), id);
    const std::string prefix = task_dir_ + "/" + UnsignedText(id);
    task_file_ = prefix + ".tsk";
    internal_data_ = prefix + ".idata";
    if (session_id != nullptr && *session_id != '\0') {
        // An id of the wrong form is logged and dropped; the object still works, but without a
        // session.
        if (!IsValidSessionId(session_id)) {
            TASK_LOG(kSchedulerChange, "crontab_task", "Invalid session id.");
        } else {
            SetSession(session_id);
            TASK_LOG(kSchedulerChange, "crontab_task", "SessionId=%s SessionFile=%s SessionFifo=%s",
                     session_id_.c_str(), session_file_.c_str(), session_pipe_.c_str());
        }
    }
    TASK_LOG(kSchedulerTrace, "crontab_task", "OK.");
}

// Defined here, where crontab_mutex and crontab_server are complete types; the header only
// declares them, and the unique_ptr members need the full types to delete their objects.
crontab_task::~crontab_task() = default;

uint32_t crontab_task::OwnerUid() const {
    return owner_ == nullptr ? 1 : static_cast<uint32_t>(owner_->GetUid());
}

std::string crontab_task::OwnerName() const {
    return owner_ == nullptr ? std::string() : owner_->GetUserName();
}

uint32_t crontab_task::Load() {
    if (file_record_ == nullptr) {
        TASK_LOG(kSchedulerChange, "Load", "Fail. Incorrect task.");
        return kSchedulerNoRecord;
    }
    if (LoadRecordFromFile(file_record_, kTaskFileFields, Wide(task_file_).c_str()) != 0) {
        TASK_LOG(kSchedulerChange, "Load", "Fail. No file %s.", task_file_.c_str());
        return kSchedulerNotFound;
    }
    // A state other than idle is believed only while the wrapper behind it lives. If the file says
    // running and the recorded wrapper, say 4711, has ended, the record is made idle, the internal
    // data is set to (0, 0) and the task file is saved again. With wrapper pid 0 nothing can be
    // tested, and the state stays as loaded.
    if (task_->ReadOnly.State != kTaskIdle) {
        uint32_t wrapper_pid = 0, task_pid = 0;
        ReadInternalData(wrapper_pid, task_pid);  // (0, 0) when it cannot be read
        TASK_LOG(kSchedulerTrace, "Load", "Correcting task state wrappid=%d taskpid=%d.",
                 static_cast<int>(wrapper_pid), static_cast<int>(task_pid));
        if (wrapper_pid != 0 && !IsProcessAlive(wrapper_pid)) {
            task_->ReadOnly.State = kTaskIdle;
            UpdateInternalData(0, 0);
            if (Save(0) == kSchedulerOk) TASK_LOG(kSchedulerTrace, "Load", "Task Save OK.");
        }
    }
    TASK_LOG(kSchedulerTrace, "Load", "OK. State=%d.", task_->ReadOnly.State);
    return kSchedulerOk;
}

uint32_t crontab_task::Save(uint32_t time_flags) {
    if (file_record_ == nullptr) {
        TASK_LOG(kSchedulerChange, "Save", "Api == 0. Error.");
        return kSchedulerNoRecord;
    }
    task_->Time.Second = 0;
    task_->EndTime.Second = 0;
    task_->RecurringTimeIntervalStart.Second = 0;
    // The stamps are set before the record is written, so that they reach the file. The caller's
    // record keeps them, and the zeroed seconds, even when the write fails.
    UpdateTimes(time_flags);
    if (SaveRecordToFile(file_record_, kTaskFileFields, Wide(task_file_).c_str()) != 0) {
        TASK_LOG(kSchedulerTrace, "Save", "File write error. %s", task_file_.c_str());
        return kSchedulerNotFound;
    }
    TASK_LOG(kSchedulerTrace, "Save", "OK.Flags=0x%x(%s)", task_->Flags,
             FlagsToString(task_->Flags).c_str());
    return kSchedulerOk;
}

uint32_t crontab_task::UpdateTimes(uint32_t time_flags) {
    if (file_record_ == nullptr) {
        TASK_LOG(kSchedulerChange, "UpdateTimes", "Api == 0. Error.");
        return kSchedulerNoRecord;
    }
    // The clock is read once, so all stamps set by one call are equal. The flags combine: 0x5 sets
    // LastChanged and LastRun. With 0 the record is left alone.
    if (time_flags != 0) {
        SchedTimeStamp now{};
        GetCurTime(&now);
        task_run_state& state = task_->ReadOnly;
        if ((time_flags & kStampLastChanged) != 0) state.LastChanged = now;
        if ((time_flags & kStampLastTried) != 0) state.LastTried = now;
        if ((time_flags & kStampLastRun) != 0) state.Last.Run = now;
        if ((time_flags & kStampLastExit) != 0) state.Last.Exit = now;
    }
    TASK_LOG(kSchedulerTrace, "UpdateTimes", "OK. flag=%x", time_flags);
    return kSchedulerOk;
}

// Writing the file also renews its modification time, which TerminateTask compares with the start
// time of the process. The ids must therefore be recorded after their processes have started.
uint32_t crontab_task::UpdateInternalData(uint32_t wrapper_pid, uint32_t task_pid) {
    TASK_LOG(kSchedulerTrace, "UpdateInternalData", "Start. wpid=%d, tpid=%d. Writing to %s.",
             static_cast<int>(wrapper_pid), static_cast<int>(task_pid), internal_data_.c_str());
    const task_internal_data data{wrapper_pid, task_pid};
    if (SaveRecordToFile(&data, kInternalDataFields, Wide(internal_data_).c_str()) != 0) {
        TASK_LOG(kSchedulerChange, "UpdateInternalData", "Error write to %s.",
                 internal_data_.c_str());
        return kSchedulerNoRecord;
    }
    return kSchedulerOk;
}

// On failure the two ids are left untouched, so callers set them to 0 first and read 0 as no known
// process.
uint32_t crontab_task::ReadInternalData(uint32_t& wrapper_pid, uint32_t& task_pid) {
    task_internal_data data{};
    if (LoadRecordFromFile(&data, kInternalDataFields, Wide(internal_data_).c_str()) != 0) {
        TASK_LOG(kSchedulerChange, "ReadInternalData", "Error read from %s.",
                 internal_data_.c_str());
        return kSchedulerNoRecord;
    }
    wrapper_pid = data.WrapperPid;
    task_pid = data.TaskPid;
    TASK_LOG(kSchedulerTrace, "ReadInternalData", "OK. wpid=%d, tpid=%d. %s.",
             static_cast<int>(wrapper_pid), static_cast<int>(task_pid), internal_data_.c_str());
    return kSchedulerOk;
}

uint32_t crontab_task::CreateTask() {
    TASK_LOG(kSchedulerTrace, "CreateTask", "Start.");
    flockhelper lock(task_file_);
    if (lock.LockExclusive(true) != 0) {
        TASK_LOG(kSchedulerChange, "CreateTask", "TFile access denied: %s", task_file_.c_str());
        return kSchedulerAccessDenied;
    }
    if (const uint32_t saved = Save(kStampLastChanged); saved != kSchedulerOk) return saved;
    struct stat st;
    // Internal data that exists is kept, since it may belong to a run in progress when the task is
    // being overwritten; setting it to (0, 0) would lose the pids that TerminateTask needs.
    if (stat(internal_data_.c_str(), &st) != 0) {
        TASK_LOG(kSchedulerChange, "CreateTask", "IDataFile %s not exist", internal_data_.c_str());
        UpdateInternalData(0, 0);
    }
    NotifyWaiters(kEventTaskCreated, 0);
    return kSchedulerOk;
}

uint32_t crontab_task::GetTaskInfo() {
    TASK_LOG(kSchedulerTrace, "GetTaskInfo", "Start.");
    // A missing task is answered here, before the lock is tried on its path, so that the caller
    // gets kSchedulerNoTask and not the outcome of a lock attempt.
    if (!Readable(task_file_)) {
        TASK_LOG(kSchedulerChange, "GetTaskInfo", "TFile not found: %s", task_file_.c_str());
        return kSchedulerNoTask;
    }
    flockhelper lock(task_file_);
    if (lock.LockShared(true) != 0) {
        TASK_LOG(kSchedulerChange, "GetTaskInfo", "TFile access denied: %s", task_file_.c_str());
        return kSchedulerAccessDenied;
    }
    std::vector<std::string> names;
    ListEntryNames(task_dir_, names);
    for (const std::string& name : names) {
        uint32_t pid = 0;
        // Names that are not session files, and session files without a pid, are left alone; only
        // those whose process has ended are removed.
        if (!ParseSessionFileName(name, pid) || pid == 0 || IsProcessAlive(pid)) continue;
        static_cast<void>(unlink((task_dir_ + "/" + name).c_str()));
        TASK_LOG(kSchedulerChange, "GetTaskInfo", "Dead session %s.", name.c_str());
    }
    return Load();
}

uint32_t crontab_task::DeleteTask() {
    if (!Readable(task_file_)) {
        TASK_LOG(kSchedulerChange, "DeleteTask", "TFile not found:%s.", task_file_.c_str());
        return kSchedulerNoTask;
    }
    flockhelper lock(task_file_);
    if (lock.LockExclusive(true) != 0) {
        TASK_LOG(kSchedulerChange, "DeleteTask", "Access denied:%s.", task_file_.c_str());
        return kSchedulerAccessDenied;
    }
    // Loading brings the state up to date under the lock. It also turns a run whose wrapper has
    // died back to idle, so that such a task is erased below instead of being marked for a run
    // that will not end it.
    if (const uint32_t loaded = Load(); loaded != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "DeleteTask", "Load Error(%d):%s.", static_cast<int>(loaded),
                 task_file_.c_str());
        return loaded;
    }
    // Only the running state defers the deletion; a task in another state is erased at once.
    if (task_->ReadOnly.State == kTaskRunning) {
        TASK_LOG(kSchedulerChange, "DeleteTask", "Task busy. Scheduling delete.");
        task_->ReadOnly.Flags |= kRunDeletePending;
        // A mark that was not saved deletes nothing: the run's end would not know of it.
        const uint32_t saved = Save(kStampLastChanged);
        if (saved == kSchedulerOk)
            TASK_LOG(kSchedulerTrace, "DeleteTask", "Save OK:%s.", task_file_.c_str());
        return saved;
    }
    TASK_LOG(kSchedulerTrace, "DeleteTask", "Erasing task files:%s %s.", internal_data_.c_str(),
             task_file_.c_str());
    // The two files go while the lock still keeps others out. The lock is closed before the folder
    // is removed with whatever else is in it, and the waiters are told last, when the task is
    // gone.
    static_cast<void>(unlink(internal_data_.c_str()));
    static_cast<void>(unlink(task_file_.c_str()));
    lock.Close();
    DeleteTaskDirectory(OwnerUid(), id_);
    deleted_ = true;
    NotifyWaiters(kEventTaskDeleted, 0);
    TASK_LOG(kSchedulerChange, "DeleteTask", "Task removed OK.");
    return kSchedulerOk;
}

uint32_t crontab_task::TerminateTask(bool wrapper) {
    if (!Readable(task_file_)) {
        TASK_LOG(kSchedulerChange, "TerminateTask", "File not found: %s", task_file_.c_str());
        return kSchedulerNoTask;
    }
    flockhelper lock(task_file_);
    if (lock.LockShared(true) != 0) {
        TASK_LOG(kSchedulerChange, "TerminateTask", "File access denied: %s", task_file_.c_str());
        return kSchedulerAccessDenied;
    }
    struct stat recorded;
    // lstat does not follow a symbolic link, so only a regular file is accepted. The time is taken
    // before the ids are read: if the file is rewritten in between, the older time can only make
    // the start check below stricter, never let a foreign process pass.
    if (lstat(internal_data_.c_str(), &recorded) != 0 || !S_ISREG(recorded.st_mode)) {
        TASK_LOG(kSchedulerChange, "TerminateTask", "File not found: %s", internal_data_.c_str());
        return kSchedulerNotFound;
    }
    uint32_t wrapper_pid = 0, task_pid = 0;
    ReadInternalData(wrapper_pid, task_pid);  // (0, 0) when it cannot be read
    TASK_LOG(kSchedulerTrace, "TerminateTask", "wrappid = %u, taskpid = %u", wrapper_pid, task_pid);
    // One routine serves both processes; TerminateWrapper only picks the other pid.
    const uint32_t pid = wrapper ? wrapper_pid : task_pid;
    // Beyond the signed range kill would take the number for a process group, or for all.
    if (pid == 0 || pid > static_cast<uint32_t>(std::numeric_limits<pid_t>::max()) ||
        StartedAfter(pid, recorded.st_mtim)) {
        TASK_LOG(kSchedulerChange, "TerminateTask", "No process.");
        return kSchedulerNoTask;
    }
    TASK_LOG(kSchedulerTrace, "TerminateTask", "Trying to kill task with pid=%u", pid);
    const pid_t target = static_cast<pid_t>(pid);
    // The results of kill are not looked at, since the test for a living process decides. SIGHUP
    // lets the process end by itself, and SIGKILL follows only if it is still there a second
    // later. Together the call can take about two seconds, during which the shared task lock is
    // held.
    kill(target, SIGHUP);
    SchedulerSleep(1);
    if (IsProcessAlive(pid)) {
        kill(target, SIGKILL);
        SchedulerSleep(1);
    }
    if (IsProcessAlive(pid)) {
        TASK_LOG(kSchedulerChange, "TerminateTask", "Can't kill pid=%u", pid);
        return kSchedulerAccessDenied;
    }
    NotifyWaiters(kEventTaskTerminated, 0);
    TASK_LOG(kSchedulerChange, "TerminateTask", "Killed pid=%u", pid);
    return kSchedulerOk;
}

uint32_t crontab_task::TerminateWrapper() { return TerminateTask(true); }

uint32_t crontab_task::PostponeTask() {
    uint32_t result = kSchedulerIncorrectState;
    // The state tested is the one in the caller's record, which is not loaded here; the caller
    // must have loaded it. Save writes the whole record, so old contents would replace newer ones
    // in the file.
    if (task_ != nullptr && task_->ReadOnly.State == kTaskRunning) {
        task_->ReadOnly.State = kTaskPostponed;
        result = Save(0);
    }
    TASK_LOG(kSchedulerTrace, "PostponeTask", "ret=%d.", static_cast<int>(result));
    return result;
}

uint32_t crontab_task::CancelRetries() {
    TASK_LOG(kSchedulerTrace, "CancelRetries", "Start.");
    uint32_t max = 0;
    // The maximum is read before anything is changed, so a failure here leaves the task file and
    // the stored value as they were.
    if (const uint32_t read = ReadTaskValueUInt32("TaskFailedRetriesMax", OwnerUid(), id_, max, 0);
        read != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "CancelRetries",
                 "Failed to load TaskFailedRetriesMax, retcode %ld", static_cast<long>(read));
        return read;
    }
    // Saving a record that was not loaded would put an empty task in place of the file.
    if (const uint32_t loaded = Load(); loaded != kSchedulerOk) return loaded;
    task_->ReadOnly.TaskFailedRetriesLeft = 0;
    Save(0);
    return WriteTaskValueUInt32("TaskFailedRetriesLeft", OwnerUid(), id_, max);
}

void crontab_task::CheckAutoDelete() {
    if (task_ == nullptr) return;
    // A pending deletion comes first and asks neither for the auto-delete flag nor for the delay.
    if ((task_->ReadOnly.Flags & kRunDeletePending) != 0) {
        DeleteTask();
        return;
    }
    // A delay of 119 seconds is waited for here, while one of 120 leaves the task in place.
    if (task_->ReadOnly.State == kTaskIdle && (task_->Flags & kTaskAutoDelete) != 0 &&
        task_->AutoDeleteDelay <= kMaxAutoDeleteDelay) {
        // The wait blocks the calling process. DeleteTask then loads the task again under its
        // lock, so a run that began during the wait gets the deletion mark and is not erased under
        // way.
        SchedulerSleep(task_->AutoDeleteDelay);
        DeleteTask();
    }
}

uint32_t crontab_task::NotifyWaiters(uint32_t event, uint32_t value) {
    // Without a record the product is 0, which the common waiters below take as matching any of
    // theirs.
    const uint32_t product = task_ == nullptr ? 0 : task_->Product;
    const WaitMessage message{{kWaitMessageKind, id_, OwnerUid(), product, event, value}};
    std::vector<std::string> waiters;
    {
        // The lock covers only the listing. It is released at the end of this block, before the
        // messages are sent, so that a slow waiter does not hold up others who need the lock.
        flockhelper lock(GetWaitLockPath());
        if (lock.LockExclusive(true) != 0) return kSchedulerAccessDenied;
        std::vector<std::string> names;
        const std::string common = SchedulerFixedDirPath(SchedulerDir::kWaitCommon);
        ListEntryNames(common, names);
        for (const std::string& name : names) {
            uint32_t n[3];
            // n[1] is the product that the waiter asked for, with 0 for any. An event of product 5
            // reaches waiters with 0 or 5, but not 7; an event of product 0 reaches all of them.
            if (ParseCommonWaitName(name, n) && (n[1] == 0 || n[1] == product || product == 0))
                waiters.push_back(common + "/" + name);
        }
        const std::string per_task = SchedulerFixedDirPath(SchedulerDir::kWaitTask);
        ListEntryNames(per_task, names);
        for (const std::string& name : names) {
            uint32_t n[4];
            // Here the task id must match as well, and the product test is narrower: an event of
            // product 0 reaches only waiters that named product 0.
            if (ParseTaskWaitName(name, n) && n[2] == id_ && (n[1] == 0 || n[1] == product))
                waiters.push_back(per_task + "/" + name);
        }
    }
    // A waiter may have gone since the listing. The result of sending is not looked at, and the
    // answer is kSchedulerOk even when there was no waiter.
    for (const std::string& waiter : waiters) SendWaitMessage(waiter, message);
    return kSchedulerOk;
}
