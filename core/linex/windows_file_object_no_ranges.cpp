/*
 * Serves lock requests with flock, which covers the whole file, so a request for any narrower
 * region is traced and refused before flock is called.
 */
#include "core/linex/windows_file_object_no_ranges.h"

#include <sys/file.h>

#include <cerrno>

#include "core/linex/filelock_trace.h"

namespace LinuxEx {

int WindowsFileObjectNoRanges::SysLockOp(int fd, int64_t start, int64_t length, LockType type,
                                         bool wait) {
    if (start != 0 || length != kWholeFileLength) {
        TraceNotSupported(type, fd, start, length, wait);
        // Set after the trace, so nothing it does to errno reaches the caller.
        errno = EOPNOTSUPP;
        return -1;
    }
    const int operation = type == LOCK_NONE ? LOCK_UN : type == LOCK_SHARED ? LOCK_SH : LOCK_EX;
    return flock(fd, operation | (wait ? 0 : LOCK_NB));
}

}  // namespace LinuxEx
