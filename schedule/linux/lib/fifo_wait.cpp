#include "schedule/linux/lib/fifo_wait.h"

#include <poll.h>
#include <sys/select.h>

#include <cerrno>
#include <functional>

#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_settings.h"
#include "schedule/linux/lib/scheduler_sleep.h"

namespace {

constexpr char kPart[] = "Client";

// Repeats `wait` (select or poll of the one descriptor, without a time-out) until it reports the
// descriptor: an interrupted wait goes on, one short of memory goes on after a second.
bool WaitUntilReadable(const char* function, int fd, const std::function<int()>& wait) {
    for (;;) {
        errno = 0;
        const int result = wait();
        if (result > 0) break;
        if (result == 0 || errno == EINTR) continue;
        if (errno == ENOMEM) {
            SchedulerSleep(1);
            continue;
        }
        SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Fail, fd=%d, %d.", kPart,
                     function, fd, errno);
        return false;
    }
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:OK, fd=%d.", kPart, function, fd);
    return true;
}

bool WaitOnClientFifoUsingSelect(int fd) {
    return WaitUntilReadable("WaitOnClientFifoUsingSelect", fd, [fd] {
        fd_set read_set;
        FD_ZERO(&read_set);
        FD_SET(fd, &read_set);
        return select(fd + 1, &read_set, nullptr, nullptr, nullptr);
    });
}

bool WaitOnClientFifoUsingPoll(int fd) {
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start, fd=%d.", kPart,
                 "WaitOnClientFifoUsingPoll", fd);
    return WaitUntilReadable("WaitOnClientFifoUsingPoll", fd, [fd] {
        pollfd entry{fd, POLLIN | POLLPRI, 0};
        return poll(&entry, 1, -1);
    });
}

}  // namespace

bool WaitOnClientFifo(int fd) {
    LoadSchedulerSettings();
    // FD_SET of a descriptor past the set would write beyond it.
    if (GetUseSelectInsteadOfPoll() && fd >= 0 && fd < FD_SETSIZE)
        return WaitOnClientFifoUsingSelect(fd);
    return WaitOnClientFifoUsingPoll(fd);
}
