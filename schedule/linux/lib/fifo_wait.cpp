#include "schedule/linux/lib/fifo_wait.h"

#include <poll.h>
#include <sys/select.h>

#include <cerrno>

#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_settings.h"
#include "schedule/linux/lib/scheduler_sleep.h"

namespace {

constexpr char kPart[] = "Client";

bool WaitOnClientFifoUsingSelect(int fd) {
    for (;;) {
        fd_set read_set;
        FD_ZERO(&read_set);
        FD_SET(fd, &read_set);
        const int result = select(fd + 1, &read_set, nullptr, nullptr, nullptr);
        if (result > 0) break;
        if (result == 0 || errno == EINTR) continue;
        if (errno == ENOMEM) {
            SchedulerSleep(1);
            continue;
        }
        SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Fail, fd=%d, %d.", kPart,
                     "WaitOnClientFifoUsingSelect", fd, errno);
        return false;
    }
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:OK, fd=%d.", kPart,
                 "WaitOnClientFifoUsingSelect", fd);
    return true;
}

bool WaitOnClientFifoUsingPoll(int fd) {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start, fd=%d.", kPart,
                 "WaitOnClientFifoUsingPoll", fd);
    for (;;) {
        pollfd entry{fd, POLLIN | POLLPRI, 0};
        errno = 0;
        const int result = poll(&entry, 1, -1);
        if (result == 1) break;
        if (result == 0) continue;
        if (result < 0 && errno == EINTR) continue;
        if (result < 0 && errno == ENOMEM) {
            SchedulerSleep(1);
            continue;
        }
        SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Fail, fd=%d, %d.", kPart,
                     "WaitOnClientFifoUsingPoll", fd, errno);
        return false;
    }
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:OK, fd=%d.", kPart,
                 "WaitOnClientFifoUsingPoll", fd);
    return true;
}

}  // namespace

bool WaitOnClientFifo(int fd) {
    LoadSchedulerSettings();
    // FD_SET of a descriptor past the set would write beyond it.
    if (GetUseSelectInsteadOfPoll() && fd >= 0 && fd < FD_SETSIZE)
        return WaitOnClientFifoUsingSelect(fd);
    return WaitOnClientFifoUsingPoll(fd);
}
