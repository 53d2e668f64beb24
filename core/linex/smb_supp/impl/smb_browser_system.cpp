/*
 * Gives the browser its clock, mount calls and thread start, each behind an atomic pointer that
 * tests can set. A null pointer, the initial value, selects the system's own function or table, so
 * nothing has to be set up before the getters are called.
 */
#include <sys/stat.h>
#include <time.h>

#include <atomic>

#include "core/linex/mount_dir.h"
#include "core/linex/smb_supp/impl/smb_browser_detail.h"

namespace {

int64_t SystemNow() { return static_cast<int64_t>(time(nullptr)); }

int SystemStat(const char* path, struct stat* st) { return stat(path, st); }

int SystemThreadStart(pthread_t* thread, void* (*routine)(void*), void* argument) {
    return pthread_create(thread, nullptr, routine, argument);
}

const LinuxEx::SmbMountOperations kSystemMountOperations = {SystemStat, LinuxEx::UnmountDir};

std::atomic<int64_t (*)()> g_clock{nullptr};
std::atomic<const LinuxEx::SmbMountOperations*> g_mount_operations{nullptr};
std::atomic<LinuxEx::ThreadStart> g_thread_start{nullptr};

}  // namespace

namespace LinuxEx {

int64_t SmbBrowserNow() {
    // One load serves both the test and the call, so a null stored in between cannot end in a call
    // through null.
    const auto now = g_clock.load();
    return now ? now() : SystemNow();
}

const SmbMountOperations& GetSmbMountOperations() {
    const SmbMountOperations* operations = g_mount_operations.load();
    return operations ? *operations : kSystemMountOperations;
}

ThreadStart GetSmbThreadStart() {
    const ThreadStart start = g_thread_start.load();
    return start ? start : SystemThreadStart;
}

void detail::SetClockForTesting(int64_t (*now)()) { g_clock.store(now); }

void detail::SetMountOperationsForTesting(const SmbMountOperations* operations) {
    // Only the pointer is kept, so the table must outlive its use.
    g_mount_operations.store(operations);
}

void detail::SetThreadStartForTesting(ThreadStart start) { g_thread_start.store(start); }

}  // namespace LinuxEx
