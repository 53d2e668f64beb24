// Mounts a tmpfs on a temporary mount directory inside a private mount namespace, keeps a file
// on it open and unmounts it. Prints what UnmountDir answered, or "skip: <reason>" and exits
// with 77 where the machine allows no private mount namespace.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/linex/mount_dir.h"

namespace {

int Skip(const char* step) {
    std::printf("skip: %s: %s\n", step, std::strerror(errno));
    return 77;
}

bool IsMountPoint(const std::string& dir) {
    struct stat self, parent;
    return stat(dir.c_str(), &self) == 0 && stat((dir + "/..").c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

}  // namespace

int main() {
    if (unshare(CLONE_NEWNS) != 0) return Skip("unshare(CLONE_NEWNS)");
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Skip("making / private");
    std::string dir;
    if (!LinuxEx::CreateTempMountDir(dir)) return Skip("CreateTempMountDir");
    if (mount("veltran-test", dir.c_str(), "tmpfs", 0, "size=1m") != 0) {
        const int result = Skip("mounting a tmpfs");
        rmdir(dir.c_str());
        return result;
    }
    // An open file keeps the file system busy: only a lazy detach gets it off.
    const int busy = open((dir + "/busy").c_str(), O_RDWR | O_CREAT, 0600);
    const bool mounted = IsMountPoint(dir);
    const bool unmounted = LinuxEx::UnmountDir(dir, 0);
    const bool still_mounted = IsMountPoint(dir);
    const bool again =
        LinuxEx::UnmountDir(dir, LinuxEx::kUnmountForce | LinuxEx::kUnmountRetryBusy);
    if (busy >= 0) close(busy);
    rmdir(dir.c_str());
    std::printf("busy=%d mounted=%d unmounted=%d still_mounted=%d again=%d\n", busy >= 0, mounted,
                unmounted, still_mounted, again);
    return 0;
}
