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
#include <string>

#include "core/common/noncopyable.h"
#include "schedule/linux/lib/task_record.h"

class crontab_user;

// The time stamps that Save and UpdateTimes set to now.
constexpr uint32_t kStampLastChanged = 0x1;
constexpr uint32_t kStampLastTried = 0x2;
constexpr uint32_t kStampLastRun = 0x4;
constexpr uint32_t kStampLastExit = 0x10;

// The events that waiting processes receive (wait_message.h), with the value 0.
constexpr uint32_t kEventTaskCreated = 1;
constexpr uint32_t kEventTaskDeleted = 2;
constexpr uint32_t kEventTaskTerminated = 4;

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
    // The caller's side of a run.
    virtual uint32_t RunTask(uint32_t mode);
    // Ends the task's process (with `wrapper`, the wrapper's): SIGHUP, a second, then SIGKILL
    // and a second more; tells the waiters (event 4). 15000 when there is no such process, and
    // also when the process of that id started after the internal data was written: the id is
    // then another process's. 5 when it cannot be ended.
    virtual uint32_t TerminateTask(bool wrapper);
    // Records a run that did not happen through the scheduler.
    virtual uint32_t SimulateRunningTask(const SchedTimeStamp& start, uint32_t exit_code);
    virtual uint32_t TerminateWrapper();
    // Whether a start is due.
    virtual bool NeedToStart(uint32_t uid);
    // A running task (state 2) becomes postponed (state 3) in the caller's record, which is
    // saved; 15006 in any other state.
    virtual uint32_t PostponeTask();
    virtual uint32_t CompletePostponedTask(uint32_t exit_code);
    // Ends the task's retries: TaskFailedRetriesLeft 0 in the task file, and the value
    // "TaskFailedRetriesLeft" set to "TaskFailedRetriesMax". A task file that cannot be loaded
    // is left as it is, and its failure answered.
    virtual uint32_t CancelRetries();
    // The wrapper's side of a run.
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

    uint32_t GetId() const { return id_; }
    const std::string& GetTaskFilePath() const { return task_file_; }
    const std::string& GetTaskDirPath() const { return task_dir_; }
    const std::string& GetInternalDataPath() const { return internal_data_; }
    bool HasSession() const { return has_session_; }
    const std::string& GetSessionFilePath() const { return session_file_; }
    const std::string& GetSessionPipePath() const { return session_pipe_; }
    bool IsDeleted() const { return deleted_; }

private:
    // The owner's user id, 1 without one.
    uint32_t OwnerUid() const;

    uint32_t id_;
    std::string task_file_;
    std::string task_dir_;
    std::string internal_data_;
    bool has_session_ = false;
    std::string session_id_;
    std::string session_file_;
    std::string session_pipe_;
    task_file_record* file_record_;
    task_parameters* task_;
    crontab_user* owner_;
    bool deleted_ = false;
};
