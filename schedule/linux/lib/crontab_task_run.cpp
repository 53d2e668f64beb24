// A run of a task, from both of its processes. The caller (RunTask) makes a session, starts the
// wrapper program for the task and waits on the session's pipe for the wrapper's report. The
// wrapper (ExecuteFromWrapper) decides whether the task runs, waits for its allowed conditions,
// starts its command through the shell, reports as soon as the command has started (or the run
// waits), waits for the command and records its end.
//
// The task lock passes between them: the caller holds it until its end of the pipe is open, so
// the wrapper, which waits for it before anything else, reports to a caller that listens. The
// wrapper holds it while it decides and starts, and lets go of it while the command runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/linex/create_process.h"
#include "schedule/linux/lib/cron_schedule.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_task_log.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/scheduler_interface.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/task_value_file.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

constexpr uint8_t kTypeWaiting = 7;
constexpr uint8_t kTypeNotWaiting = 0;

// access tests with the process's real user and group ids, not the effective ones, so in a set-uid
// process the answer can differ from what a later open would give.
bool Readable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// The run's exit code: the command's exit status, 1 when a signal ended it.
int32_t RunExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 1; }

}  // namespace

// The returned code comes either from a failure on this side or, once the wrapper has reported,
// from the session's result file. RunTask returns when the command has started or the run was
// refused or waits, not when the command has ended.
uint32_t crontab_task::RunTask(uint32_t mode) {
    if (!Readable(task_file_)) {
        TASK_LOG(kSchedulerChange, "RunTask", "File not found: %s", task_file_.c_str());
        return kSchedulerNoTask;
    }
    TASK_LOG(kSchedulerChange, "RunTask", "Launch task");
    flockhelper lock(task_file_);
    if (lock.LockExclusive(true) != 0) {
        TASK_LOG(kSchedulerChange, "RunTask", "File access denied: %s", task_file_.c_str());
        return kSchedulerAccessDenied;
    }
    struct stat st;
    if (stat(GetSchedwrapperPath().c_str(), &st) != 0) {
        TASK_LOG(kSchedulerChange, "RunTask", "Schedwrapper not found");
        return kSchedulerWrapperMissing;
    }
    // CreateSessionId does nothing while has_session_ is set, which is why the flag is cleared at
    // the end of each run: the next run then gets its own id, result file and pipe.
    CreateSessionId();
    uint32_t result;
    // The pipe must exist before the wrapper starts, since neither side's open creates it.
    if (CreateTaskSessionFifo() != 0) {
        TASK_LOG(kSchedulerChange, "RunTask", "Can't create fifo.");
        result = kSchedulerAccessDenied;
        lock.Unlock();
    } else {
        result = LaunchWrapper(mode, lock);
        TASK_LOG(kSchedulerTrace, "RunTask", "Deleting files: %s %s", session_file_.c_str(),
                 session_pipe_.c_str());
        // LaunchWrapper has already read the result file when it returns, so both names can go,
        // whether the run succeeded or not. The unlink of a result file that was never written
        // simply fails and is ignored.
        unlink(session_file_.c_str());
        unlink(session_pipe_.c_str());
    }
    has_session_ = false;
    // The wrapper is another process and changed the task through its file, so the record is
    // fetched again before its state is used. It can be missing afterwards, hence the null checks
    // below.
    GetTaskInfo();
    if (task_ != nullptr)
        task_->Type = task_->ReadOnly.State == kTaskWaiting ? kTypeWaiting : kTypeNotWaiting;
    TASK_LOG(kSchedulerChange, "RunTask", "ret=%d state=%d", static_cast<int>(result),
             task_ == nullptr ? 0 : task_->ReadOnly.State);
    return result;
}

// Expects the task lock to be held and lets go of it on every path, so the caller must not count
// on it afterwards.
uint32_t crontab_task::LaunchWrapper(uint32_t mode, flockhelper& lock) {
    const WrapperCommand command(static_cast<int32_t>(id_), mode, session_id_);
    if (const uint32_t started = command.RunNoWait(0); started != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "RunTask", "Exec Error");
        lock.Unlock();
        return started;
    }
    TASK_LOG(kSchedulerTrace, "RunTask", "Open fifo %s", session_pipe_.c_str());
    // O_NONBLOCK lets the open for reading succeed with no writer yet. A blocking open would hang
    // for good: the wrapper opens its end only after it has the task lock, which this process
    // still holds.
    OwnedDescriptor pipe(
        open(session_pipe_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    // fstat looks at the opened descriptor rather than the path, so the check is on the very
    // object that is read below, even if the name is replaced meanwhile.
    if (pipe.get() < 0 || fstat(pipe.get(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        TASK_LOG(kSchedulerChange, "RunTask", "Can't open session fifo %s.", session_pipe_.c_str());
        lock.Unlock();
        return kSchedulerAccessDenied;
    }
    lock.Unlock();
    TASK_LOG(kSchedulerTrace, "RunTask", "Waiting on fifo %s.", session_pipe_.c_str());
    // The lock is passed on although it is no longer held: the wait probes it to learn whether
    // another process has the task, and gives up only after a stretch with neither a lock holder
    // nor a pipe writer.
    const uint32_t waited = WaitOnTaskSessionFifo(pipe.get(), lock);
    pipe.Close();
    TASK_LOG(kSchedulerTrace, "RunTask", "fifo %s ready.", session_pipe_.c_str());
    return waited == kSchedulerOk ? ReadSessionResult() : waited;
}

// Early ends go through NotifySession, which hands the code to the waiting caller and returns it
// as this method's result. Its second argument says whether the code and the time of the try are
// also saved in the task. exit_code is written only when the command has ended and the run was not
// postponed, so the wrapper must initialise it.
uint32_t crontab_task::ExecuteFromWrapper(uint32_t mode, int32_t& exit_code,
                                          task_file_record* record) {
    const std::string word = ModeToString(mode);
    TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "Start. mode=%d, %s, sess %s",
             static_cast<int>(mode), word.c_str(), has_session_ ? session_id_.c_str() : "---");
    file_record_ = record;
    task_ = &record->Task;
    // Until Load has succeeded the record is all zeros, so the reports before that point pass
    // false: saving then would write an empty task over the real one.
    std::memset(record, 0, sizeof *record);
    struct stat st;
    // lstat does not follow links, so a symbolic link in place of the task file counts as not
    // found.
    if (lstat(task_file_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "File not found: %s", task_file_.c_str());
        return NotifySession(kSchedulerNoTask, false);
    }
    flockhelper lock(task_file_);
    if (lock.LockExclusive(true) != 0) {
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "TFile access denied: %s",
                 task_file_.c_str());
        return NotifySession(kSchedulerAccessDenied, false);
    }
    OpenSessionPipe();
    if (const uint32_t loaded = Load(); loaded != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Load error %u", loaded);
        return NotifySession(loaded, false);
    }
    task_run_state& state = task_->ReadOnly;
    state.LastTryType = ModeToTryType(mode);
    if (mode == kModeRun && (task_->FlagsEx & kTaskExDependent) != 0) {
        if (const uint32_t cancelled = CancelSchedule(OwnerName(), id_, kModeRun);
            cancelled != kSchedulerOk) {
            SchedulerLog(kSchedulerScheduleLevel, kSchedulerScheduleMask, id_,
                         "Can't cancel task scheduling. code=%ld", static_cast<long>(cancelled));
            return NotifySession(cancelled, true);
        }
    }
    // A request that meets a busy task is counted instead of run: two requests during one run take
    // RunCounter from 0 to 2. The read and the write both happen under the task lock, so wrappers
    // arriving together do not lose a count. This comes before the mode and start time checks, so
    // those do not affect the counting.
    if (state.State != kTaskIdle && (task_->FlagsEx & kTaskExCountRequests) != 0) {
        uint32_t counter = 0;
        if (const uint32_t read = ReadTaskValueUInt32("RunCounter", OwnerUid(), id_, counter, 0);
            read != kSchedulerOk)
            return NotifySession(read, false);
        if (const uint32_t written =
                WriteTaskValueUInt32("RunCounter", OwnerUid(), id_, counter + 1);
            written != kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Can't read RunCounter %u", counter);
            return NotifySession(written, false);
        }
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Already running.");
        return NotifySession(kSchedulerAlreadyRunning, false);
    }
    if (!CheckModeAndFlags(mode)) {
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Incorrect mode %s, flags=%lx",
                 word.c_str(), static_cast<unsigned long>(task_->Flags));
        return NotifySession(kSchedulerInvalidParameter, true);
    }
    TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "CheckModeAndFlags OK");
    // Only cron starts are held to the start times. The refusal is not saved, so it leaves the
    // last error and last try as they were.
    if (mode == kModeCron && !CanRunNow()) {
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Fake run.");
        return NotifySession(kSchedulerNoStartTime, false);
    }
    if (state.State != kTaskIdle) {
        TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "Already running.");
        return NotifySession(kSchedulerAlreadyRunning, true);
    }
    // With SkipCount 2, the tries that raise RunSkipCount to 1 and 2 are skipped, and the third (3
    // % 3 == 0) goes on and resets it to 0. The count is saved each time because every try is a
    // new wrapper process. Manual tries neither count nor get skipped.
    if ((task_->FlagsEx & kTaskExSkipCounter) != 0 && state.LastTryType != kTryManual) {
        ++task_->RunSkipCount;
        if (task_->RunSkipCount % (task_->SkipCount + 1) != 0) {
            Save(0);
            TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper",
                     "INCORRECT_STATE. RunSkipCount=%d SkipCount=%d",
                     static_cast<int>(task_->RunSkipCount), static_cast<int>(task_->SkipCount));
            return NotifySession(kSchedulerIncorrectState, false);
        }
        task_->RunSkipCount = 0;
        // Saved before TryRun, so a try that is refused there still begins a new round of skips.
        Save(0);
        TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "RunSkipCount=%d SkipCount=%d",
                 static_cast<int>(task_->RunSkipCount), static_cast<int>(task_->SkipCount));
    }
    // The wrapper's own process id is recorded first, with 0 for the command, which has no process
    // yet.
    UpdateInternalData(static_cast<uint32_t>(GetSchedulerProcessId()), 0);
    TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "Try to run task");
    if (const uint32_t tried = TryRun(lock); tried != kSchedulerOk) {
        TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "Try run ret=%u", tried);
        // An invalid parameter code from TryRun ends this try without starting the command, yet is
        // reported as success; other codes go out unchanged.
        return NotifySession(tried == kSchedulerInvalidParameter ? kSchedulerOk : tried, true);
    }
    return StartAndAwaitCommand(mode, exit_code, lock);
}

// Called with the task lock held and after TryRun has admitted the run. From here a failure must
// give back what the run holds: the mutexes before the servers are registered, both after that.
uint32_t crontab_task::StartAndAwaitCommand(uint32_t mode, int32_t& exit_code, flockhelper& lock) {
    task_run_state& state = task_->ReadOnly;
    // Picks the pending schedule that this run makes obsolete. The delay flag wins when both flags
    // are set, and kModeCount stands for nothing to cancel.
    const uint32_t later_run = (task_->FlagsEx & kTaskExMaxDelay) != 0      ? kModeDelay
                               : (task_->FlagsEx & kTaskExRetryFailed) != 0 ? kModeRetry
                                                                            : kModeCount;
    if (later_run != kModeCount) {
        if (const uint32_t cancelled = CancelSchedule(OwnerName(), id_, later_run);
            cancelled != kSchedulerOk) {
            SchedulerLog(kSchedulerScheduleLevel, kSchedulerScheduleMask, id_,
                         "Can't cancel task scheduling. ret=%ld", static_cast<long>(cancelled));
            state.State = kTaskIdle;  // admitted, but nothing will run
            PutMutexes();
            return NotifySession(cancelled, true);
        }
    }
    // The task is idle again until the command really starts, so a failed parameter check, which
    // saves through NotifySession, does not leave it looking busy.
    state.State = kTaskIdle;
    TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "TryRun OK");
    std::string command;
    if (const uint32_t checked = CheckRunParameters(command, mode == kModeRetry);
        checked != kSchedulerOk) {
        TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "CheckRunParameters ret=%u", checked);
        PutMutexes();
        return NotifySession(checked, true);
    }
    TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "CheckRunParameters OK");
    RegisterServers(task_->Servers);
    TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Do exec for <<%s>>.",
             LoggedCommandLine(mode == kModeRetry).c_str());
    // A failing exit code is saved before the start and stays in the file until the run's end
    // replaces it, so a run cut short does not show the previous run's success.
    state.Last.ExitCode = 1;
    Save(kStampLastTried);
    const int pid = LinuxEx::StartProcess(command.c_str(), false, nullptr, nullptr, nullptr);
    if (pid < 0) {
        state.State = kTaskIdle;
        Save(0);
        NotifyWaiters(kEventCommandNotStarted, 0xFFFFFFFF);
        PutServers();
        PutMutexes();
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Exec Error");
        return NotifySession(kSchedulerCommandFailed, true);
    }
    TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Exec OK");
    state.ProcessId = static_cast<uint32_t>(pid);
    state.State = kTaskRunning;
    Save(kStampLastRun);
    NotifyWaiters(kEventCommandStarted, 0);
    const uint32_t wrapper_pid = static_cast<uint32_t>(GetSchedulerProcessId());
    UpdateInternalData(wrapper_pid, static_cast<uint32_t>(pid));
    // This uses up the session: the caller returns now, and the codes returned further down reach
    // only the wrapper.
    NotifySession(kSchedulerOk, true);
    TASK_LOG(kSchedulerTrace, "ExecuteFromWrapper", "Start notify waiters");
    lock.Close();

    int status = 0;
    // A signal handled by the wrapper can interrupt the wait, which is then resumed; otherwise the
    // run would be recorded as ended while its command still works.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Finished pid=%d status=%d", pid, status);
    if (lock.LockExclusive(true) != 0) {
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "TFile access denied: %s",
                 task_file_.c_str());
        return kSchedulerAccessDenied;
    }
    // Others could change the task file while the lock was free, so it is loaded again; saving the
    // old copy would undo their changes.
    if (const uint32_t loaded = Load(); loaded != kSchedulerOk) {
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Load error. ret=%d",
                 static_cast<int>(loaded));
        return loaded;
    }
    // A run postponed meanwhile is completed later, by CompletePostponedTask.
    if (state.State != kTaskPostponed) {
        // An unexpected state is only logged; the completion goes on and the exit code is still
        // recorded.
        if (state.State != kTaskRunning)
            TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "Error. %d != RUNNING", state.State);
        exit_code = RunExitCode(status);
        TASK_LOG(kSchedulerChange, "ExecuteFromWrapper",
                 "Before TaskCompleted pid=%d status=%d exitCode=%d", pid, status, exit_code);
        if (const uint32_t completed = TaskCompleted(static_cast<uint32_t>(exit_code));
            completed != kSchedulerOk) {
            TASK_LOG(kSchedulerChange, "ExecuteFromWrapper",
                     "TaskCompleted processing error. ret=%d", static_cast<int>(completed));
            return completed;
        }
    }
    // Servers stop before the mutexes are given back, so a task that waits for these mutexes does
    // not start while this run still provides its servers.
    PutServers();
    PutMutexes();
    // Clears both process ids while the lock is still held, so the next holder does not find those
    // of a finished run.
    UpdateInternalData(0, 0);
    lock.Close();
    CheckAutoDelete();
    TASK_LOG(kSchedulerChange, "ExecuteFromWrapper", "OK. exitCode=%d", exit_code);
    return kSchedulerOk;
}
