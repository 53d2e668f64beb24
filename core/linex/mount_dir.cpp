/*
 * Makes directories for temporary mounts and takes the mounts down again, reporting failure as
 * false. UnmountDir picks its way by the age of the C library: a lazy detach on a newer one, else
 * plain attempts, timed retries and at last a forced unmount, as far as the flags allow.
 */
#include "core/linex/mount_dir.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/linex/glibc_version.h"

namespace LinuxEx {

namespace {

// usleep may refuse a delay of 1000000 or more with EINVAL; sleep(1) then gives the same second.
void Pause(useconds_t microseconds) {
    if (usleep(microseconds) != 0 && errno == EINVAL) sleep(1);
}

bool Unmounted(const std::string& path) { return umount(path.c_str()) == 0; }

}  // namespace

bool CreateTempMountDir(std::string& out) {
    out.clear();
    // mkdtemp writes the final name over the six X characters, so it needs a writable copy.
    std::string pattern = std::string(kTempMountDirPrefix) + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    out = pattern;
    return true;
}

bool CreateDirIfMissing(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return true;
    if (errno != ENOENT) return false;
    return mkdir(path.c_str(), 0700) == 0;
}

bool UnmountDir(const std::string& path, unsigned flags) {
    static const bool old_library = IsGlibcOlderThan({2, 11, 0});
    if (!old_library) return umount2(path.c_str(), MNT_DETACH) == 0;

    if (Unmounted(path)) return true;
    if (errno != EBUSY) return false;
    if (flags & kUnmountRetryBusy) {
        // With the first attempt above this makes up to three: at once, after 0.2 s and after 1 s
        // more.
        for (const useconds_t delay : {200000u, 1000000u}) {
            Pause(delay);
            if (Unmounted(path)) return true;
            if (errno != EBUSY) return false;
        }
    }
    return (flags & kUnmountForce) != 0 && umount2(path.c_str(), MNT_FORCE) == 0;
}

}  // namespace LinuxEx
