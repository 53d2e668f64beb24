// The lock layer's trace on standard error, chosen once by LX_SUPP_LOG: unset or empty
// writes nothing, a value beginning with 'F' or 'f' writes every call, any other value only
// failures. Writing a trace line never changes errno.
#pragma once

#include <fcntl.h>

#include <atomic>
#include <cstdint>

#include "core/linex/lock_type.h"

namespace LinuxEx {

constexpr int kTraceFailures = 1;
constexpr int kTraceCalls = 2;

namespace detail {

// -1 until first computed. Every thread computes the same value, so the race on the first
// call is harmless.
extern std::atomic<int> g_trace_level;
int ComputeTraceLevel();
void WriteCalled(const char* operation, int fd);

}  // namespace detail

// Inline, as every lock and unlock asks several times.
inline int GetTraceLevel() {
    const int level = detail::g_trace_level.load(std::memory_order_relaxed);
    return level >= 0 ? level : detail::ComputeTraceLevel();
}

inline bool TraceEnabled(int level) { return GetTraceLevel() >= level; }

// "called with fd = %d, name = %s"
inline void TraceCalled(const char* operation, int fd) {
    if (TraceEnabled(kTraceCalls)) detail::WriteCalled(operation, fd);
}
// "Line = %d, Error = %d, name = %s" with the current errno.
void TraceFailure(const char* operation, int line, int fd);
namespace detail {
void WriteFlock(const struct flock& lock);
}  // namespace detail

// Before and after a failed fcntl: the record it was given, and the lock that is in the way.
inline void TraceFlock(const struct flock& lock) {
    if (TraceEnabled(kTraceCalls)) detail::WriteFlock(lock);
}
void TraceBusyLock(const struct flock& lock);
// A range that the whole-file back end cannot lock.
void TraceNotSupported(LockType type, int fd, int64_t start, int64_t length, bool wait);

}  // namespace LinuxEx
