// What the share browser takes from the machine and the clock, with the test-only seams that
// replace it: the helper program's path table, the clock of its caches, the mount operations
// of its shares and the start of its enumeration thread.
#pragma once

#include <pthread.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

namespace LinuxEx {

class BaseHolder;

// The current time in seconds.
int64_t SmbBrowserNow();

struct SmbMountOperations {
    int (*stat)(const char* path, struct stat* st);            // errno on failure, as stat(2)
    bool (*unmount)(const std::string& path, unsigned flags);  // as UnmountDir
};
const SmbMountOperations& GetSmbMountOperations();

using ThreadStart = int (*)(pthread_t* thread, void* (*routine)(void*), void* argument);
ThreadStart GetSmbThreadStart();

namespace detail {

// The helper paths to try, null-terminated, in place of the built-in table (which null brings
// back); the cached choice is forgotten. The table must stay valid while in use.
void SetHelperPathsForTesting(const char* const* paths);
// The built-in table: "/bin/vsamba", then the catalog's helper path.
const char* const* GetHelperPathTable();
// Each null goes back to the system's own.
void SetClockForTesting(int64_t (*now)());
void SetMountOperationsForTesting(const SmbMountOperations* operations);
void SetThreadStartForTesting(ThreadStart start);
// Destroys the process's browser (as at exit); the next GetSambaBrowser makes a new one.
void ResetSambaBrowserForTesting();
// Whether the browser's resolve cache holds an entry for `key` (an upper-cased name), after
// the lookup that ResolveHost makes first (which forgets an old failed resolution).
bool HasResolveCacheEntryForTesting(const std::u16string& key);

// Calls `visit` with the key and the holder of every workgroup, host and share of the caches,
// and with each resolve cache entry's key and host (null for a failed resolution).
void VisitCachesForTesting(
    const std::function<void(const std::u16string& key, const BaseHolder* holder)>& visit);

}  // namespace detail
}  // namespace LinuxEx
