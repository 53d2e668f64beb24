/*
 * Writes the lock layer's trace lines to standard error, at a level read from the environment on
 * first use and then cached. The level is tested before a line is built, here or in the header's
 * inline functions, so a disabled trace costs little more than an atomic load. An enabled line
 * goes through WriteLine while an ErrnoKeeper in the calling function restores errno on the way
 * out.
 */
#include "core/linex/filelock_trace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "enterprise/common/strings/env_var.h"

namespace LinuxEx {

namespace {

// Keeps errno across a trace line.
class ErrnoKeeper {
public:
    // Saves errno as it is at this moment, so the object must be declared before the first call
    // that can change it.
    ErrnoKeeper() : saved_(errno) {}
    ~ErrnoKeeper() { errno = saved_; }

private:
    int saved_;
};

// The target of /proc/self/fd/<fd>, or "(invalid fd)".
class DescriptorName {
public:
    explicit DescriptorName(int fd) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink does not terminate its result, so one byte is held back for the zero; a target
        // longer than 4095 bytes is cut.
        const ssize_t n = readlink(link, name_, sizeof name_ - 1);
        if (n < 0) {
            std::snprintf(name_, sizeof name_, "(invalid fd)");
        } else {
            name_[n] = 0;
        }
    }
    const char* c_str() const { return name_; }

private:
    char name_[4096];
};

int ReadTraceLevel() {
    const std::u16string value = Common::GetEnvVar(u"LX_SUPP_LOG");
    if (value.empty()) return 0;
    // A value of "full" gives kTraceCalls, while "0" is not empty and so gives kTraceFailures.
    return value[0] == u'F' || value[0] == u'f' ? kTraceCalls : kTraceFailures;
}

[[gnu::format(printf, 2, 3)]] void WriteLine(const char* operation, const char* format, ...) {
    char text[8192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char thread[32];
    std::snprintf(thread, sizeof thread, "%llu",
                  static_cast<unsigned long long>(syscall(SYS_gettid)));
    // The text is formatted beforehand so that the whole line goes out in one fprintf call, which
    // holds the stream's lock; lines from two threads of the process do not mix.
    std::fprintf(stderr, "%llu:[%d:%s] %s:%s", static_cast<unsigned long long>(std::time(nullptr)),
                 static_cast<int>(getpid()), thread, operation, text);
}

struct Named {
    int value;
    const char* name;
};

template <size_t N>
const char* NameIn(const Named (&names)[N], int value) {
    for (const Named& named : names)
        if (named.value == value) return named.name;
    return "Unknown";
}

constexpr Named kFlockTypes[] = {{F_RDLCK, "F_RDLCK"}, {F_WRLCK, "F_WRLCK"}, {F_UNLCK, "F_UNLCK"}};
constexpr Named kWhences[] = {
    {SEEK_SET, "SEEK_SET"}, {SEEK_CUR, "SEEK_CUR"}, {SEEK_END, "SEEK_END"}};
constexpr Named kLockTypes[] = {
    {LOCK_NONE, "LOCK_NONE"}, {LOCK_SHARED, "LOCK_SHARED"}, {LOCK_EXCLUSIVE, "LOCK_EXCLUSIVE"}};

}  // namespace

namespace detail {

std::atomic<int> g_trace_level{-1};

int ComputeTraceLevel() {
    // TraceFailure tests the level before it reads errno, so the environment lookup must not
    // disturb the error about to be reported.
    ErrnoKeeper keep;
    const int level = ReadTraceLevel();
    g_trace_level.store(level, std::memory_order_relaxed);
    return level;
}

void WriteCalled(const char* operation, int fd) {
    ErrnoKeeper keep;
    WriteLine(operation, "called with fd = %d, name = %s\n", fd, DescriptorName(fd).c_str());
}

}  // namespace detail

void TraceFailure(const char* operation, int line, int fd) {
    if (!TraceEnabled(kTraceFailures)) return;
    ErrnoKeeper keep;
    // Read before DescriptorName is built, because a failing readlink there would replace the
    // caller's error.
    const int error = errno;
    WriteLine(operation, "Line = %d, Error = %d, name = %s\n", line, error,
              DescriptorName(fd).c_str());
}

void detail::WriteFlock(const struct flock& lock) {
    ErrnoKeeper keep;
    WriteLine("DumpFlockStruct", "%s: LockType %s, whence %s, start %llu, len %llu\n",
              "calling fcntl for ", NameIn(kFlockTypes, lock.l_type),
              NameIn(kWhences, lock.l_whence), static_cast<unsigned long long>(lock.l_start),
              static_cast<unsigned long long>(lock.l_len));
}

void TraceBusyLock(const struct flock& lock) {
    if (!TraceEnabled(kTraceCalls)) return;
    ErrnoKeeper keep;
    WriteLine("DumpFlockStructPid", "%s: LockType %s, whence %s, start %llu, len %llu, pid %llu\n",
              "Lock err, busy lock ", NameIn(kFlockTypes, lock.l_type),
              NameIn(kWhences, lock.l_whence), static_cast<unsigned long long>(lock.l_start),
              static_cast<unsigned long long>(lock.l_len),
              static_cast<unsigned long long>(lock.l_pid));
}

// Like TraceBusyLock, this needs kTraceCalls, so a trace of failures only leaves it out.
void TraceNotSupported(LockType type, int fd, int64_t start, int64_t length, bool wait) {
    if (!TraceEnabled(kTraceCalls)) return;
    ErrnoKeeper keep;
    WriteLine("SysLockOp", "Lock %s not supp name='%s', fd=%d, start=%llu, len=%llu, wait=%d\n",
              NameIn(kLockTypes, type), DescriptorName(fd).c_str(), fd,
              static_cast<unsigned long long>(start), static_cast<unsigned long long>(length),
              wait ? 1 : 0);
}

}  // namespace LinuxEx
