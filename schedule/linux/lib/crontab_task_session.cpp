// The sessions of task runs: the caller makes a session (an id, a result file and a pipe in the
// task's folder), starts the wrapper and waits on the pipe; the wrapper writes the run's code
// into the result file and "Finished\n" into the pipe.
//
// The wrapper opens the pipe as soon as it has the task lock, which the caller holds until its
// own end is open, and holds a shared flock of the pipe while it has it: a caller thus tells a
// wrapper that works silently (its pipe locked) from one that has not come yet, and sees one
// that ends without a report as the pipe closing.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "enterprise/common/strings/utf8.h"
#include "schedule/linux/lib/crontab_task.h"
#include "schedule/linux/lib/crontab_task_log.h"
#include "schedule/linux/lib/fifo_wait.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/record_file.h"
#include "schedule/linux/lib/record_tables.h"
#include "schedule/linux/lib/scheduler_clock.h"
#include "schedule/linux/lib/scheduler_interface.h"
#include "schedule/linux/lib/scheduler_pipe.h"
#include "schedule/linux/lib/scheduler_results.h"

namespace {

constexpr char kFinished[] = "Finished\n";
constexpr mode_t kPipeMode = 0660;
// How long the caller waits for its wrapper to open the pipe while nobody holds the task.
constexpr time_t kFreeLockBound = 60;
// How often the caller looks at the pipe's writer and the task lock while nothing comes.
constexpr int kLookMilliseconds = 500;
// A result file holds one number; anything much longer is not one.
constexpr off_t kMaxResultFileSize = 64 * 1024;

// Whether a process other than this one's reader holds the pipe's flock: its wrapper has it.
bool PipeHasWriter(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    flock(fd, LOCK_UN);
    return false;
}

// Whether another process holds the task lock now (taken and released at once otherwise).
bool TaskLockHeld(flockhelper& lock) {
    if (lock.TryLockExclusive() == EWOULDBLOCK) return true;
    lock.Unlock();
    return false;
}

}  // namespace

void crontab_task::CreateSessionId() {
    if (has_session_) {
        TASK_LOG(kSchedulerChange, "CreateSessionId", "No session, exit.");
        return;
    }
    const timeval now = GetSchedulerTimeOfDay();
    char id[128];
    std::snprintf(id, sizeof id, "%lu_%lu_%u", static_cast<unsigned long>(now.tv_sec),
                  static_cast<unsigned long>(now.tv_usec),
                  static_cast<unsigned>(GetSchedulerProcessId()));
    SetSession(id);
    TASK_LOG(kSchedulerChange, "CreateSessionId", "SessionID=%s SessionFile=%s SessionFifo=%s",
             session_id_.c_str(), session_file_.c_str(), session_pipe_.c_str());
}

void crontab_task::SetSession(const std::string& id) {
    has_session_ = true;
    session_id_ = id;
    session_file_ = task_dir_ + "/" + session_id_ + ".sess";
    session_pipe_ = session_file_ + ".fifo";
}

int crontab_task::CreateTaskSessionFifo() {
    struct stat st;
    if (lstat(session_pipe_.c_str(), &st) == 0 && !S_ISFIFO(st.st_mode))
        unlink(session_pipe_.c_str());
    const int result = mknod(session_pipe_.c_str(), S_IFIFO | kPipeMode, 0) == 0 ? 0 : -1;
    TASK_LOG(kSchedulerChange, "CreateTaskSessionFifo", "ret=%d", result);
    return result;
}

uint32_t crontab_task::WaitOnTaskSessionFifo(int fd, flockhelper& lock) {
    TASK_LOG(kSchedulerTrace, "WaitOnTaskSessionFifo", "Start.");
    std::string received;
    time_t free_since = GetSchedulerTime();
    for (;;) {
        const int ready = WaitOnClientFifoFor(fd, kLookMilliseconds);
        if (ready < 0) return kSchedulerCommandFailed;
        if (ready > 0) {
            char bytes[64];
            const ssize_t count = read(fd, bytes, sizeof bytes);
            if (count > 0) {
                received.append(bytes, static_cast<size_t>(count));
                if (received.find(kFinished) != std::string::npos) return kSchedulerOk;
                continue;
            }
            if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
                TASK_LOG(kSchedulerChange, "WaitOnTaskSessionFifo", "No report.");
                return kSchedulerCommandFailed;
            }
        }
        const time_t now = GetSchedulerTime();
        if (PipeHasWriter(fd) || TaskLockHeld(lock)) {
            free_since = now;
        } else if (now - free_since >= kFreeLockBound) {
            TASK_LOG(kSchedulerChange, "WaitOnTaskSessionFifo", "No wrapper.");
            return kSchedulerCommandFailed;
        }
    }
}

void crontab_task::OpenSessionPipe() {
    if (!has_session_ || session_writer_.get() >= 0) return;
    int fd = -1;
    if (OpenPipeForWriting(session_pipe_, fd) != 0) {
        TASK_LOG(kSchedulerChange, "NotifySession", "No fifo %s.", session_pipe_.c_str());
        has_session_ = false;
        return;
    }
    flock(fd, LOCK_SH);
    session_writer_.Reset(fd);
}

uint32_t crontab_task::NotifySession(uint32_t code, bool save) {
    TASK_LOG(kSchedulerTrace, "NotifySession", "Start, code=%ld, save=%d.", static_cast<long>(code),
             save ? 1 : 0);
    if (save && task_ != nullptr) {
        task_->ReadOnly.LastError = code;
        TASK_LOG(kSchedulerTrace, "NotifySession", "Start save, code=%ld.",
                 static_cast<long>(code));
        Save(kStampLastTried);
    }
    if (has_session_) {
        TASK_LOG(kSchedulerTrace, "NotifySession", "Open fifo %s.", session_pipe_.c_str());
        OpenSessionPipe();
    }
    if (has_session_) {
        const task_session_result result{code};
        SaveRecordToFile(&result, kSessionResultFields,
                         Common::U16StringFromUtf8(session_file_.c_str()).c_str());
        TASK_LOG(kSchedulerChange, "NotifySession", "Sending message to fifo %s.",
                 session_pipe_.c_str());
        WritePipeMessage(session_writer_.get(), kFinished, sizeof kFinished - 1);
        session_writer_.Reset(-1);
        has_session_ = false;  // a session carries one report
    }
    TASK_LOG(kSchedulerTrace, "NotifySession", "End, code=%ld.", static_cast<long>(code));
    return code;
}

uint32_t crontab_task::ReadSessionResult() {
    struct stat st;
    task_session_result result{0};
    if (lstat(session_file_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxResultFileSize ||
        LoadRecordFromFile(&result, kSessionResultFields,
                           Common::U16StringFromUtf8(session_file_.c_str()).c_str()) != 0) {
        TASK_LOG(kSchedulerChange, "RunTask", "Can't read session file %s.", session_file_.c_str());
        return kSchedulerNotFound;
    }
    return result.RetCode;
}
