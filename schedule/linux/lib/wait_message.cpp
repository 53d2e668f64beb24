/*
 * Builds and sends wait messages, and reads the numbers out of waiters' FIFO names.
 * SendWaitMessage opens the FIFO, takes the lock beside it and writes one formatted block; if the
 * open fails, the process id in the name decides whether the FIFO is a leftover to remove.
 */
#include "schedule/linux/lib/wait_message.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "schedule/linux/lib/flockhelper.h"
#include "schedule/linux/lib/process_alive.h"
#include "schedule/linux/lib/scheduler_descriptor.h"
#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/scheduler_pipe.h"

namespace {

constexpr size_t kSuffixLength = sizeof kWaitSuffix - 1;

// The `count` numbers before the suffix, as sscanf reads them with the pattern.
bool ParseWaitName(const std::string& name, const char* pattern, int count, uint32_t* numbers) {
    // The suffix needs its own check: sscanf counts converted numbers only and does not report
    // whether the text after the last one matched.
    if (name.size() <= kSuffixLength ||
        name.compare(name.size() - kSuffixLength, kSuffixLength, kWaitSuffix) != 0)
        return false;
    unsigned read[4] = {};
    if (std::sscanf(name.c_str(), pattern, &read[0], &read[1], &read[2], &read[3]) != count)
        return false;
    for (int i = 0; i < count; ++i) numbers[i] = read[i];
    return true;
}

// The process id in a waiter's FIFO name, the last of its numbers: false for a name of neither
// form.
bool WaiterProcessId(const std::string& path, uint32_t& pid) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    uint32_t numbers[4];
    // The four-number form must be tried first. "1_2_3_4.wait" also reads as three numbers, and
    // its task id, 3, would then pass for the process id.
    if (ParseTaskWaitName(name, numbers)) {
        pid = numbers[3];
        return true;
    }
    if (!ParseCommonWaitName(name, numbers)) return false;
    pid = numbers[2];
    return true;
}

}  // namespace

std::string GetWaitLockPath() {
    return SchedulerFixedDirPath(SchedulerDir::kWaitData) + "/wait.lock";
}

bool ParseCommonWaitName(const std::string& name, uint32_t numbers[3]) {
    return ParseWaitName(name, "%u_%u_%u.wait", 3, numbers);
}

bool ParseTaskWaitName(const std::string& name, uint32_t numbers[4]) {
    return ParseWaitName(name, "%u_%u_%u_%u.wait", 4, numbers);
}

void FormatWaitMessage(const WaitMessage& message, char (&block)[kWaitMessageSize]) {
    std::memset(block, 0, sizeof block);
    const uint32_t* v = message.values;
    // Six numbers of ten digits with their separators take at most 66 characters, so the text is
    // not cut.
    std::snprintf(block, sizeof block, "%u %u %u %u %u %u\n", v[0], v[1], v[2], v[3], v[4], v[5]);
}

bool SendWaitMessage(const std::string& path, const WaitMessage& message) {
    int fd = -1;
    if (OpenPipeForWriting(path, fd) != 0) {
        uint32_t pid = 0;
        // A name that gives no process id, or one whose process still runs, leaves the FIFO in
        // place for a later attempt.
        if (WaiterProcessId(path, pid) && !IsProcessAlive(pid))
            static_cast<void>(unlink(path.c_str()));
        return false;
    }
    OwnedDescriptor fifo(fd);
    // Taken after the open, so a FIFO that refuses the sender costs no locking.
    flockhelper lock(path + ".lock");
    if (lock.LockExclusive(true) != 0) return false;
    char block[kWaitMessageSize];
    FormatWaitMessage(message, block);
    // Up to PIPE_BUF bytes go into a pipe whole or not at all.
    return write(fifo.get(), block, sizeof block) == static_cast<ssize_t>(sizeof block);
}
