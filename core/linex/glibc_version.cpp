/*
 * Tells whether the running C library is older than a given version, parsing its version text once
 * and keeping the result.
 */
#include "core/linex/glibc_version.h"

#include <gnu/libc-version.h>

#include <cstdio>
#include <tuple>

namespace LinuxEx {

namespace {

// "2.36" gives 2.36.0; a text with fewer than two numbers gives 0.0.0.
LibraryVersion ParseRunningVersion() {
    LibraryVersion version{0, 0, 0};
    if (std::sscanf(gnu_get_libc_version(), "%d.%d.%d", &version.major, &version.minor,
                    &version.patch) < 2)
        version = {0, 0, 0};
    return version;
}

}  // namespace

bool IsGlibcOlderThan(const LibraryVersion& version) {
    static const LibraryVersion running = ParseRunningVersion();
    // The numbers are compared in order, not as text: 2.9.0 is older than 2.36.0, as 9 is below
    // 36.
    return std::tie(running.major, running.minor, running.patch) <
           std::tie(version.major, version.minor, version.patch);
}

}  // namespace LinuxEx
