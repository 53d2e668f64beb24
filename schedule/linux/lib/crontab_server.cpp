/*
 * Announces a numbered server to other processes by holding a shared lock on the server's file,
 * and wakes the clients that wait for it. Start takes the lock and then calls NotifyClients, which
 * walks the server's folder, clears out entries that can no longer be served and writes one short
 * message into each client pipe it can open. Stop gives up the lock by destroying the lock object.
 * NotifyClients does not need the lock and leaves it alone.
 */
#include "schedule/linux/lib/crontab_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/ipc_names.h"
#include "schedule/linux/lib/process_alive.h"
#include "schedule/linux/lib/scheduler_descriptor.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_pipe.h"

namespace {

constexpr char kPart[] = "Server";
constexpr char kStarted[] = "Started\n";

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// With flags 0 unlinkat refuses a directory, so such an entry stays. The result is ignored, as the
// scan goes on either way.
void RemoveEntry(DIR* dir, const char* name) { static_cast<void>(unlinkat(dirfd(dir), name, 0)); }

}  // namespace

crontab_server::crontab_server(int32_t number) : number_(number) {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.no=%d", kPart,
                 "crontab_server", number_);
}

// In a destructor the call reaches this class's own Stop, not an override. A second Stop finds no
// lock object and does no harm.
crontab_server::~crontab_server() { Stop(); }

bool crontab_server::Start() {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start.no=%d", kPart, "Start",
                 number_);
    lock_ = std::make_unique<flockhelper>(GetServerFileName(number_));
    if (const int error = lock_->LockShared(true); error != 0) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Server %d Lock failed(%d).",
                     kPart, "Start", number_, error);
        lock_.reset();
        return false;
    }
    SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:OK.no=%d.", kPart, "Start",
                 number_);
    // The clients are told only once the lock is held, so one that wakes up and checks the lock
    // finds the server running.
    NotifyClients();
    return true;
}

bool crontab_server::Stop() {
    lock_.reset();
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:OK.no=%d", kPart, "Stop", number_);
    return true;
}

int32_t crontab_server::GetNo() { return number_; }

bool crontab_server::NotifyClients() {
    std::string dir_path;
    GetServerDir(number_, dir_path);
    SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Notify server %d clients.", kPart,
                 "NotifyClients", number_);
    std::unique_ptr<DIR, DirCloser> dir(opendir(dir_path.c_str()));
    if (dir == nullptr) return false;
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        int32_t pid = 0;
        if (!ParseClientPipeName(name, pid)) continue;
        const std::string path = dir_path + "/" + name;
        // A name that carries pid 0 has no process to test and goes on to the checks below.
        if (pid != 0 && !IsProcessAlive(static_cast<uint32_t>(pid))) {
            SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Dead client fifo %s.",
                         kPart, "NotifyClients", path.c_str());
            RemoveEntry(dir.get(), name);
            continue;
        }
        struct stat st;
        // The entry itself is judged, not what it points to, so a symbolic link is removed even
        // when it leads to a FIFO. When the status cannot be read, the open below decides.
        if (fstatat(dirfd(dir.get()), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISFIFO(st.st_mode)) {
            SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Invalid client fifo %s.",
                         kPart, "NotifyClients", path.c_str());
            RemoveEntry(dir.get(), name);
            continue;
        }
        int fd = -1;
        const int error = OpenPipeForWriting(path, fd);
        if (error == ENXIO) continue;  // the client has not opened it yet, or has gone quiet
        // Any other error means that the pipe cannot be used, so its entry is removed and later
        // scans do not meet it again.
        if (error != 0) {
            RemoveEntry(dir.get(), name);
            continue;
        }
        OwnedDescriptor pipe(fd);
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Sending message to %s.", kPart,
                     "NotifyClients", path.c_str());
        // The message goes out as 8 bytes, without the terminating zero. A client that cannot take
        // it does not keep the others from being told.
        static_cast<void>(WriteFully(pipe.get(), kStarted, sizeof kStarted - 1));
    }
    return true;
}
