// Asks another process whether it could take a lock on a file now: what other processes see of
// the locks this process holds.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace test_support {

// A forked child opens the file afresh and tries fcntl F_SETLK with l_type F_RDLCK or F_WRLCK
// on [start, start + len) (len 0: to the end). Gives 0 when it got the lock, else the errno
// (EACCES is reported as EAGAIN).
int ProbeRecordLock(const std::string& path, short type, off_t start, off_t len);

// The same with flock (LOCK_SH or LOCK_EX), without waiting.
int ProbeFlock(const std::string& path, int operation);

// A forked child holds a write lock (fcntl) on [start, start + len) of `path` for `hold_ms` and
// then exits; the call returns once the child holds the lock. -1 when it could not take it.
// `then`, when given, runs in the child after the hold, the lock still held; the child exits
// with status 0 only when it returns true.
pid_t HoldRecordLockInChild(const std::string& path, off_t start, off_t len, int hold_ms,
                            const std::function<bool()>& then = nullptr);
// Waits for a child process; true when it exited with status 0.
bool ReapChild(pid_t pid);

// What a forked child finds with F_GETLK on each of the first `count` bytes of the file: 'W'
// for a write lock, 'R' for a read lock, '-' for none.
std::string SystemLockMap(const std::string& path, off_t count);

}  // namespace test_support
