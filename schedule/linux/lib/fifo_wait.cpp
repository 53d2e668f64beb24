#include "schedule/linux/lib/fifo_wait.h"

#include <poll.h>
#include <sys/select.h>

#include <cerrno>

#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_settings.h"
#include "schedule/linux/lib/scheduler_sleep.h"

namespace {

constexpr char kPart[] = "Client";

struct FifoWait {
    const char* function;
    bool use_select;
};

FifoWait ChooseWait(int fd) {
    LoadSchedulerSettings();
    // FD_SET of a descriptor past the set would write beyond it.
    if (GetUseSelectInsteadOfPoll() && fd >= 0 && fd < FD_SETSIZE)
        return {"WaitOnClientFifoUsingSelect", true};
    return {"WaitOnClientFifoUsingPoll", false};
}

// One select or poll of the descriptor for at most `timeout_ms` (-1: no limit): 1 readable, 0
// not yet or interrupted, -1 failed. A wait short of memory is tried again after a second.
int WaitOnce(const FifoWait& how, int fd, int timeout_ms) {
    for (;;) {
        errno = 0;
        int result;
        if (how.use_select) {
            fd_set read_set;
            FD_ZERO(&read_set);
            FD_SET(fd, &read_set);
            timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
            result = select(fd + 1, &read_set, nullptr, nullptr, timeout_ms < 0 ? nullptr : &limit);
        } else {
            pollfd entry{fd, POLLIN | POLLPRI, 0};
            result = poll(&entry, 1, timeout_ms);
        }
        if (result > 0) return 1;
        if (result == 0 || errno == EINTR) return 0;
        if (errno == ENOMEM) {
            SchedulerSleep(1);
            continue;
        }
        SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Fail, fd=%d, %d.", kPart,
                     how.function, fd, errno);
        return -1;
    }
}

}  // namespace

bool WaitOnClientFifo(int fd) {
    const FifoWait how = ChooseWait(fd);
    if (!how.use_select)
        SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:Start, fd=%d.", kPart,
                     how.function, fd);
    int result;
    while ((result = WaitOnce(how, fd, -1)) == 0) {
    }
    if (result < 0) return false;
    SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:OK, fd=%d.", kPart, how.function,
                 fd);
    return true;
}

int WaitOnClientFifoFor(int fd, int timeout_ms) { return WaitOnce(ChooseWait(fd), fd, timeout_ms); }
