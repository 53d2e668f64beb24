// The lock layer's trace on standard error, chosen once by LX_SUPP_LOG: unset or empty
// writes nothing, a value beginning with 'F' or 'f' writes every call, any other value only
// failures. Writing a trace line never changes errno.
#pragma once

#include <fcntl.h>

#include <cstdint>

#include "core/linex/lock_type.h"

namespace LinuxEx {

constexpr int kTraceFailures = 1;
constexpr int kTraceCalls = 2;

int GetTraceLevel();

inline bool TraceEnabled(int level) { return GetTraceLevel() >= level; }

// "called with fd = %d, name = %s"
void TraceCalled(const char* operation, int fd);
// "Line = %d, Error = %d, name = %s" with the current errno.
void TraceFailure(const char* operation, int line, int fd);
// Before and after a failed fcntl: the record it was given, and the lock that is in the way.
void TraceFlock(const struct flock& lock);
void TraceBusyLock(const struct flock& lock);
// A range that the whole-file back end cannot lock.
void TraceNotSupported(LockType type, int fd, int64_t start, int64_t length, bool wait);

}  // namespace LinuxEx
