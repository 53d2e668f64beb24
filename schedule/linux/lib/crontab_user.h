// A scheduler user's entry point: it lists the user's tasks from the tasks folder
// ("tasks/user<uid>", one folder per task named by its id), creates, updates, queries, deletes,
// terminates and postpones them through a crontab_task built for each call, and keeps the
// user's crontab section in step with each task's TIME flag. It also runs the startup and
// shutdown tasks, and is the entry of the wrapper program that cron starts. Every operation
// answers a result code (scheduler_results.h) and logs with the part word "User".
//
// One thread uses an object. Several processes of one user work at once; they exclude one
// another through the task lock, the crontab's lock and the task's own locks.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/common/noncopyable.h"
#include "schedule/linux/lib/task_record.h"

class crontab_user : private Common::NonCopyable {
public:
    // Initialises the scheduler's interface for this process, with the user name as its log
    // name. `user_name` owns the crontab that holds the user's section.
    crontab_user(int32_t uid, const std::string& user_name);
    virtual ~crontab_user();

    // The first task after record.Id (an id of 0 starts the walk) into the record: 15000 when
    // none is left. Tasks whose file cannot be loaded are passed over.
    virtual uint32_t ReadNextTask(task_file_record& record);
    // A record of Id 0 becomes a new task under the smallest free id, which the record then
    // holds; any other Id updates that task. A TIME task gets its crontab line (again), any
    // other task loses its lines; a new task without TIME leaves the crontab alone.
    virtual uint32_t CreateTask(task_file_record& record);
    virtual uint32_t GetTaskInfo(task_file_record& record);
    // Also removes a TIME task's crontab lines.
    virtual uint32_t DeleteTask(task_file_record& record);
    // Runs the task now, postponed or not.
    virtual uint32_t RunTask(bool postponed, task_file_record& record);
    virtual uint32_t TerminateTask(task_file_record& record);
    virtual uint32_t SimulateRunningTask(uint32_t task_id, const task_run_result& run,
                                         uint32_t exit_code);
    // Ends the wrapper that waits to run the task.
    virtual uint32_t CancelWaitingTask(task_file_record& record);
    // Not offered: 0.
    virtual uint32_t CheckAccountId(task_file_record& record);
    virtual uint32_t CheckAccountTp(task_file_record& record);
    virtual uint32_t PostponeTask(task_file_record& record);
    virtual uint32_t CompletePostponedTask(task_file_record& record, uint32_t exit_code);
    virtual uint32_t CancelTaskRetries(uint32_t task_id);
    // record.Id holds a process id on entry: the enabled task whose run holds that process id
    // gives its Id and InternalUser to the record; 15000 when there is none.
    virtual uint32_t FindTaskByProcessId(task_file_record& record);
    // The wrapper program's entry: runs the task in the mode, for the session. A session id of
    // another form than the scheduler's own answers 87.
    virtual uint32_t ExecuteFromWrapper(uint32_t task_id, uint32_t mode, const char* session_id);

    // The startup (4) or shutdown (5) run of the user's tasks through the wrapper, one after
    // the other: the answer of the last run (0 when none ran); 87 for any other mode.
    uint32_t ExecuteStartupShutdown(uint32_t mode);

    // The smallest id from 1 that is not in `ids`.
    uint32_t GetFreeTaskId(const std::set<uint32_t>& ids);
    // The ids of the task folders: every entry whose name starts with a decimal number. The
    // tasks folder is made when it cannot be read. Answers 0.
    uint32_t DirGetTasksSet(std::set<uint32_t>& ids);
    // The smallest task id after `previous`, 0 when there is none.
    uint32_t DirNextTaskId(uint32_t previous);

    int32_t GetUid() const { return uid_; }
    const std::string& GetUserName() const { return user_name_; }

private:
    int32_t uid_;
    std::string user_name_;
};
