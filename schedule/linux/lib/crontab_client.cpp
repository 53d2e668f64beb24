/*
 * Finds out whether a numbered server runs by probing its lock file, and can sleep until it does.
 * `Start` looks first, then makes and opens a FIFO, looks again and waits on it; each wake leads
 * back to the look at the lock, which alone decides. This order closes the gap in which a server
 * could start unnoticed. The FIFO's name stays on disk across the rounds, while its descriptor is
 * opened anew in each.
 */
#include "schedule/linux/lib/crontab_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "schedule/linux/lib/fifo_wait.h"
#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/ipc_names.h"
#include "schedule/linux/lib/scheduler_descriptor.h"
#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_log.h"

namespace {

constexpr char kPart[] = "Client";
// The lines a client writes for its user, without the part word.
constexpr uint32_t kClientUserMask = 2048;
constexpr int32_t kClientUserLevel = 50;

// A function-local static exists from its first use, so the observer can be set at any point of
// the program's start.
std::function<void()>& PipeObserver() {
    static std::function<void()> observer;
    return observer;
}

// The read end of the FIFO, opened without waiting for a writer: -1 when it cannot be opened
// or is no FIFO.
int OpenFifoForReading(const std::string& path) {
    // A plain open for reading would block until a writer came, before the second look at the
    // server could happen. `O_NOFOLLOW` refuses a symbolic link in place of the FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    // The type is read from the open descriptor, not from the path, since the name may have come
    // to mean another file after `CreateClientFifo` looked at it.
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) return fd;
    close(fd);
    return -1;
}

}  // namespace

namespace SchedulerDetail {

void SetClientPipeObserverForTesting(std::function<void()> observer) {
    PipeObserver() = std::move(observer);
}

}  // namespace SchedulerDetail

crontab_client::crontab_client(int32_t number) : number_(number) {}

crontab_client::~crontab_client() = default;

bool crontab_client::Start(bool wait) {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.", kPart, "Start");
    std::string fifo;
    for (;;) {
        if (CheckServer()) {
            SchedulerLog(kClientUserLevel, kClientUserMask, 0, "server %d is ready.", number_);
            // The path is empty when the first look already found the server; then this call made
            // no FIFO and removes none.
            if (!fifo.empty()) static_cast<void>(unlink(fifo.c_str()));
            return true;
        }
        if (!wait) {
            SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Server fail.", kPart,
                         "Start");
            return false;
        }
        if (CreateClientFifo(fifo) != 0) {
            SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Create fifo %s Fail.",
                         kPart, "Start", fifo.c_str());
            return false;
        }
        // Called between making and opening the FIFO, the moment at which a starting server cannot
        // reach this client yet.
        if (PipeObserver()) PipeObserver()();
        OwnedDescriptor pipe(OpenFifoForReading(fifo));
        if (pipe.get() < 0) {
            static_cast<void>(unlink(fifo.c_str()));
            SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Open fifo %s Fail.", kPart,
                         "Start", fifo.c_str());
            return false;
        }
        // A server that started before the pipe was open has not seen it: look once more.
        if (CheckServer()) continue;
        SchedulerLog(kClientUserLevel, kClientUserMask, 0, "Waiting for server %d.", number_);
        // A return from the wait is no proof that the server runs, so the loop checks the lock
        // again.
        WaitOnClientFifo(pipe.get());
    }
}

bool crontab_client::Stop() { return true; }

bool crontab_client::CheckServer() {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start", kPart, "CheckServer");
    flockhelper lock(GetServerFileName(number_));
    // Only a lock held elsewhere means a running server. Success means that nobody holds it, and
    // the lock gained by the probe is given up when `lock` goes out of scope.
    if (lock.TryLockExclusive() == EWOULDBLOCK) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:%d OK.", kPart, "CheckServer",
                     number_);
        return true;
    }
    SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:%d fail.", kPart, "CheckServer",
                 number_);
    return false;
}

int32_t crontab_client::GetNo() { return number_; }

int crontab_client::CreateClientFifo(std::string& path) {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start", kPart, "CreateClientFifo");
    GetFifoName(number_, path);
    struct stat st;
    // `lstat` looks at the name itself: a symbolic link to a FIFO is not taken for one and is
    // replaced.
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISFIFO(st.st_mode)) {
            SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Fifo %s exists.", kPart,
                         "CreateClientFifo", path.c_str());
            return 0;
        }
        // The result may be ignored: if the name could not be removed, as with a directory,
        // `mknod` fails because it exists and -1 is returned.
        static_cast<void>(unlink(path.c_str()));
    }
    const int result = mknod(path.c_str(), S_IFIFO | 0660, 0);
    SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:mknod %s ret=%d", kPart,
                 "CreateClientFifo", path.c_str(), result);
    return result;
}
