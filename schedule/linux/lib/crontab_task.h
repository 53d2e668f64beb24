// One task of one scheduler user, seen through its files in the task's folder
// ("tasks/user<uid>/<id>"): the task file "<id>.tsk", the internal data of a run "<id>.idata"
// ({wrapper pid, task pid}), the value files and, per run, "<session>.sess" with its pipe
// "<session>.sess.fifo". The user object (crontab_user.h) builds one for each call on a task.
//
// Processes exclude one another through a flock of the task file itself: shared for
// GetTaskInfo and TerminateTask, exclusive for CreateTask and DeleteTask (and for the runs);
// PostponeTask, CancelRetries and NotifyWaiters take no task lock. Every operation answers a
// result code (scheduler_results.h) and logs with the part word "Task" and the task's id.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/noncopyable.h"
#include "schedule/linux/lib/scheduler_descriptor.h"
#include "schedule/linux/lib/task_record.h"

class crontab_mutex;
class crontab_server;
class crontab_user;
class flockhelper;

// The time stamps that Save and UpdateTimes set to now.
constexpr uint32_t kStampLastChanged = 0x1;
constexpr uint32_t kStampLastTried = 0x2;
constexpr uint32_t kStampLastRun = 0x4;
constexpr uint32_t kStampLastExit = 0x10;

// The events that waiting processes receive (wait_message.h), with their values.
constexpr uint32_t kEventTaskCreated = 1;
constexpr uint32_t kEventTaskDeleted = 2;
constexpr uint32_t kEventRunDecided = 3;
constexpr uint32_t kEventTaskTerminated = 4;
constexpr uint32_t kEventRunRefused = 5;         // the failing conditions
constexpr uint32_t kEventRunWaits = 6;           // the allowed conditions
constexpr uint32_t kEventCommandNotStarted = 7;  // 0xFFFFFFFF
constexpr uint32_t kEventCommandStarted = 8;
constexpr uint32_t kEventRunCompleted = 9;  // the exit code

class crontab_task : private Common::NonCopyable {
public:
    // `record` (3,388 bytes, the caller's) and `owner` stay the caller's. Without an owner the
    // object has no paths and is not to be used. A session id of another form than the
    // scheduler's own (session_id.h) gives no session.
    crontab_task(uint32_t id, crontab_user* owner, task_file_record* record,
                 const char* session_id);
    virtual ~crontab_task();

    // Writes the caller's record as the task file under the exclusive task lock (the file and
    // its folder are made when missing), with LastChanged now, and the internal data (0, 0)
    // when there is none; then tells the waiters (event 1).
    virtual uint32_t CreateTask();
    // Loads the task file into the record under the shared task lock, after removing the
    // session files and pipes of runs whose creating process has ended: 15000 without a
    // readable task file.
    virtual uint32_t GetTaskInfo();
    // Removes the task's folder with everything in it, under the exclusive task lock, and tells
    // the waiters (event 2). A running task is only marked (run state flag 0x1), and its run
    // deletes it when it ends; the answer is then the mark's save.
    virtual uint32_t DeleteTask();
    // The caller's side of a run: starts the wrapper for the task in `mode` with a new session
    // and waits for its report, which comes as soon as the command has started or the run waits
    // for conditions it may wait for. Answers the report's code (0 for a started or waiting run;
    // the refusal otherwise), 127 when the wrapper ends without a report or never takes the
    // task within a minute in which the task lock stays free, 2 when the report cannot be read,
    // 126 without the wrapper program, 5 and 15000 as the other operations. The caller's record
    // is then the task file's, with Type 7 while the run waits (state 1) and 0 otherwise.
    virtual uint32_t RunTask(uint32_t mode);
    // Ends the task's process (with `wrapper`, the wrapper's): SIGHUP, a second, then SIGKILL
    // and a second more; tells the waiters (event 4). 15000 when there is no such process, and
    // also when the process of that id started after the internal data was written: the id is
    // then another process's. 5 when it cannot be ended.
    virtual uint32_t TerminateTask(bool wrapper);
    // Records a run that started at `start` and ended now with `exit_code`, as if it had run
    // through the scheduler: 15001 while the task is not idle.
    virtual uint32_t SimulateRunningTask(const SchedTimeStamp& start, uint32_t exit_code);
    virtual uint32_t TerminateWrapper();
    // Whether a start is due for the caller's record: a retry of a failed run whose interval has
    // passed, or a trigger time missed since the last try. Task values are read for `uid`.
    virtual bool NeedToStart(uint32_t uid);
    // A running task (state 2) becomes postponed (state 3) in the caller's record, which is
    // saved; 15006 in any other state.
    virtual uint32_t PostponeTask();
    // Records the end of a postponed run (state 3 in the caller's record, else 15006).
    virtual uint32_t CompletePostponedTask(uint32_t exit_code);
    // Ends the task's retries: TaskFailedRetriesLeft 0 in the task file, and the value
    // "TaskFailedRetriesLeft" set to "TaskFailedRetriesMax". A task file that cannot be loaded
    // is left as it is, and its failure answered.
    virtual uint32_t CancelRetries();
    // The wrapper's side of a run, into `record` (cleared first): decides whether the task may
    // run in `mode`, waits for its allowed conditions, starts its command, reports to the
    // session, waits for the command and records its end. `exit_code` is then the command's
    // exit status (1 when a signal ended it). Every path that ends the run reports to the
    // session, which ends with the report.
    virtual uint32_t ExecuteFromWrapper(uint32_t mode, int32_t& exit_code,
                                        task_file_record* record);
    // Sends {2, id, uid, Product, event, value} to every waiter of this task: the FIFOs in
    // "waitcmn" of product 0, of the task's Product or of any product when that is 0, and those
    // in "waittask" of this task with product 0 or the task's. 5 when the wait lock is refused.
    virtual uint32_t NotifyWaiters(uint32_t event, uint32_t value);

    // The task file into the record: 2 when it cannot be read, 0x5A5A5A5B without a record. A
    // task left waiting or running (state not 0) by a wrapper that has ended is made idle.
    uint32_t Load();
    // The record into the task file, with the seconds of Time, EndTime and
    // RecurringTimeIntervalStart set to 0 and the stamps of `time_flags` set to now.
    uint32_t Save(uint32_t time_flags);
    uint32_t UpdateTimes(uint32_t time_flags);
    uint32_t UpdateInternalData(uint32_t wrapper_pid, uint32_t task_pid);
    uint32_t ReadInternalData(uint32_t& wrapper_pid, uint32_t& task_pid);
    // Deletes the task when a deletion is pending, or, for an idle AUTODELETE task, after its
    // AutoDeleteDelay seconds when those are at most 119.
    void CheckAutoDelete();

    // Sessions (crontab_task_session.cpp). A new session id of the clock and the interface's
    // process, with its file and pipe paths (an existing session is kept).
    void CreateSessionId();
    // Makes the session's pipe (mode 0660 less the umask), removing anything else at its name:
    // 0, or -1 when it cannot be made (also when a FIFO is there already).
    int CreateTaskSessionFifo();
    // The caller's wait on the session pipe `fd`, opened for reading, while `lock` (the task
    // lock, released) tells whether anyone has the task: 0 once the wrapper has reported, 127
    // when the pipe closes without a report, or when no wrapper has opened the pipe while the
    // task lock stayed free for a minute.
    uint32_t WaitOnTaskSessionFifo(int fd, flockhelper& lock);
    // With `save`, LastError = code and a save with LastTried now; then, while there is a
    // session, the result file holding `code` and "Finished\n" into its pipe, which ends the
    // session. Answers `code`.
    uint32_t NotifySession(uint32_t code, bool save);

    // Run decisions (crontab_task_conditions.cpp, crontab_task_admission.cpp). Whether the
    // task runs in `mode` at all; a logon or startup run first waits the task's Delay.
    bool CheckModeAndFlags(uint32_t mode);
    // Whether a trigger time of the task lies in the last minute up to now.
    bool CanRunNow();
    // The conditions that hold the loaded task back now (the kPending bits), with the caller
    // holding `lock` exclusively; the host test releases it and takes it again. `mutex_no` and
    // `server_no` name the busy mutex and the missing server; `failure` is 0, or the code that
    // ended the evaluation (a value that cannot be read or written, 15000 for a missing server,
    // 5 when the task lock cannot be taken again).
    uint32_t GetTaskPendingFlags(flockhelper& lock, uint32_t& mutex_no, uint32_t& server_no,
                                 uint32_t& failure);
    // Admits the run: 0 with the task waiting (state 1, saved) and its mutexes held; 15001 while
    // a task of the same Guid runs; 87 when a condition that the task may not wait for holds it
    // back (LastTryFailFlags, event 5); or the evaluation's failure. While only allowed
    // conditions hold it back, the session is released with 0 (event 6) and the run waits,
    // without the task lock, for a busy mutex or postponed run to be let go, or 5 seconds.
    uint32_t TryRun(flockhelper& lock);
    // Whether a task finishing as `finished` starts this one, after `seconds`.
    bool IsTriggeredByFinishedTask(const task_file_record& finished, uint32_t& seconds);
    // For a waiting task with a maximum delay and no deadline yet: the deadline, and a "delay"
    // run of the task at it.
    void ScheduleMaxDelayRun();

    // The task's mutexes and servers (crontab_task_resources.cpp), numbered by the bits of
    // their masks. 0, or 4 with the number of the first mutex that another process holds.
    uint32_t TryPendingMutexes(uint32_t mask, uint32_t& number);
    // The first server of the mask that does not run: its number, and failure 15000.
    void TryPendingServers(uint32_t mask, uint32_t& number, uint32_t& failure);
    // Takes every mutex of the mask without waiting: 0, or 2 with none kept when one is busy.
    uint32_t GetMutexes(uint32_t mask);
    // Lets go of the held mutexes: 1.
    uint32_t PutMutexes();
    // Mutex `number`, waited for and held by the caller.
    std::unique_ptr<crontab_mutex> WaitMutex(uint32_t number);
    // Starts every server of the mask for the run: 0.
    uint32_t RegisterServers(uint32_t mask);
    // Stops them: 1.
    uint32_t PutServers();

    // The run's end (crontab_task_completion.cpp), for a caller that holds the task lock:
    // records the exit code and end, tells the waiters (event 9), and carries out one run request
    // counted meanwhile by starting a new run. Answers the last save's result.
    uint32_t TaskCompleted(uint32_t exit_code);
    // After a run: schedules a retry of a failed one while retries are left: true when one
    // follows.
    bool RetryFailedTask(uint32_t exit_code);
    // The command line of the run (crontab_task_command.cpp): the application in double quotes,
    // a blank and the command, with their substitutions, "?RunMode?" replaced by LastTryType and
    // " /retry" for a retry; the wrapper moves into the substituted ExecDir. 87 for an
    // application that holds a character that the shell reads inside double quotes, 15018 for
    // one that does not exist, the substitution's failure, or CheckSetExecDir's.
    uint32_t CheckRunParameters(std::string& command, bool retry);
    // Moves the process into `dir` (nothing for an empty one): 0, 87 when the name cannot be
    // converted, 2 when it cannot be entered.
    uint32_t CheckSetExecDir(const std::u16string& dir);

    uint32_t GetId() const { return id_; }
    const std::string& GetTaskFilePath() const { return task_file_; }
    const std::string& GetTaskDirPath() const { return task_dir_; }
    const std::string& GetInternalDataPath() const { return internal_data_; }
    bool HasSession() const { return has_session_; }
    const std::string& GetSessionId() const { return session_id_; }
    const std::string& GetSessionFilePath() const { return session_file_; }
    const std::string& GetSessionPipePath() const { return session_pipe_; }
    bool IsDeleted() const { return deleted_; }

private:
    // The owner's user id, 1 without one; the owner's user name, "" without one.
    uint32_t OwnerUid() const;
    std::string OwnerName() const;
    // The session `id` with its result file and pipe in the task's folder.
    void SetSession(const std::string& id);
    // The wrapper's hold on the session pipe, taken as soon as it has the task lock: without a
    // reader (the caller has gone) the run goes on without a session.
    void OpenSessionPipe();
    // The caller's reading of the result file: 2 when it cannot be read.
    uint32_t ReadSessionResult();
    // The caller's launch of the wrapper and its wait, from the made session pipe on.
    uint32_t LaunchWrapper(uint32_t mode, flockhelper& lock);
    // The wrapper's run from the admission on: starts the command and waits for it.
    uint32_t StartAndAwaitCommand(uint32_t mode, int32_t& exit_code, flockhelper& lock);
    // The command line as the task holds it, before substitutions, for the log.
    std::string LoggedCommandLine(bool retry) const;
    // Whether another of the owner's tasks of this task's Guid is not idle.
    bool GuidRunsElsewhere();
    // The last-backup condition's bit, with the bits found so far for the log.
    uint32_t LastBackupPending(uint32_t pending, uint32_t& failure);

    uint32_t id_;
    std::string task_file_;
    std::string task_dir_;
    std::string internal_data_;
    bool has_session_ = false;
    std::string session_id_;
    std::string session_file_;
    std::string session_pipe_;
    OwnedDescriptor session_writer_;
    task_file_record* file_record_;
    task_parameters* task_;
    crontab_user* owner_;
    // Declared before the servers, which therefore stop first.
    std::vector<std::unique_ptr<crontab_mutex>> held_mutexes_;
    std::vector<std::unique_ptr<crontab_server>> servers_;
    bool deleted_ = false;
};
