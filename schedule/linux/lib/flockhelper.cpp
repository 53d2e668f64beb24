#include "schedule/linux/lib/flockhelper.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "schedule/linux/lib/scheduler_descriptor.h"
#include "schedule/linux/lib/scheduler_dirs.h"

namespace {

constexpr int kUnlocked = 0;
constexpr int kShared = 1;
constexpr int kExclusive = 2;
constexpr mode_t kDirMode = 0770;
constexpr mode_t kFileMode = 0660;

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < path.size();) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// How many leading components of `parts` form the scheduler's data folder (0 when the path does
// not lie below it, also when it climbs out of it again through ".."): the entries after them
// are the scheduler's own.
size_t DataDirDepth(const std::string& path, const std::vector<std::string>& parts) {
    if (path.empty() || path[0] != '/') return 0;
    std::unique_ptr<rio_dir> data = OpenSchedulerDataDir();
    if (data == nullptr) return 0;
    const std::vector<std::string> data_parts = Components(SchedulerDirPath(*data));
    if (data_parts.empty() || data_parts.size() >= parts.size()) return 0;
    for (size_t i = 0; i < data_parts.size(); ++i)
        if (parts[i] != data_parts[i]) return 0;
    for (size_t i = data_parts.size(); i < parts.size(); ++i)
        if (parts[i] == "..") return 0;
    return data_parts.size();
}

// Opens the folder `name` in `parent`, making it when missing; `repair` replaces a non-folder
// (a link included) by a folder. 0 or an errno; `made` tells whether a folder was made.
int EnterDir(int parent, const std::string& name, bool repair, OwnedDescriptor& dir, bool& made) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (repair ? O_NOFOLLOW : 0);
    int fd = openat(parent, name.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        if (repair && (error == ENOTDIR || error == ELOOP)) {
            if (unlinkat(parent, name.c_str(), 0) != 0) return errno;
        } else if (error != ENOENT) {
            return error;
        }
        if (mkdirat(parent, name.c_str(), kDirMode) != 0 && errno != EEXIST) return errno;
        made = true;
        fd = openat(parent, name.c_str(), flags);
        if (fd < 0) return errno;
    }
    dir.Reset(fd);
    return 0;
}

// Opens the lock file `name` in `dir` for reading and writing. Inside the data folder an entry
// that is neither a regular file nor a folder is replaced by a new file; elsewhere it is opened
// as it is. A link is never followed.
int OpenLockFile(int dir, const std::string& name, bool repair, int& fd) {
    constexpr int kOpen = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return errno;
            fd = openat(dir, name.c_str(), kOpen | O_CREAT | O_EXCL, kFileMode);
            if (fd >= 0) return 0;
            if (errno != EEXIST) return errno;
            continue;  // made meanwhile by another process
        }
        if (repair && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            if (unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) return errno;
            continue;
        }
        fd = openat(dir, name.c_str(), kOpen | (repair ? 0 : O_CREAT), kFileMode);
        if (fd < 0) return errno;
        struct stat opened;
        if (fstat(fd, &opened) == 0 && (S_ISREG(opened.st_mode) || !repair)) return 0;
        close(fd);  // swapped for something else between the look and the open
        fd = -1;
    }
    return EAGAIN;
}

// The lock file as it nearly always is: there already, a regular file, with no link anywhere on
// its path. One call opens it then; anything else (a missing entry, a link, another kind of
// file, an older kernel) takes the walk, which gives the same file in that case.
int OpenExistingLockFile(const std::string& path) {
    open_how how = {};
    how.flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int fd = static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    close(fd);
    return -1;
}

}  // namespace

flockhelper::flockhelper(const std::string& path) : path_(path) {}

flockhelper::~flockhelper() { Close(); }

int flockhelper::LockShared(bool wait) {
    if (state_ == kShared) return 0;
    const int result = OpenAndLock(wait, true);
    if (result == 0) state_ = kShared;
    return result;
}

int flockhelper::LockExclusive(bool wait) {
    if (state_ == kExclusive) return 0;
    const int result = OpenAndLock(wait, false);
    if (result == 0) state_ = kExclusive;
    return result;
}

int flockhelper::TryLockShared() { return LockShared(false); }

int flockhelper::TryLockExclusive() { return LockExclusive(false); }

void flockhelper::Unlock() {
    if (descriptor_ != -1) static_cast<void>(flock(descriptor_, LOCK_UN));
    state_ = kUnlocked;
}

void flockhelper::Close() {
    if (descriptor_ != -1) close(descriptor_);
    descriptor_ = -1;
    state_ = kUnlocked;
}

int flockhelper::GetDescriptor() { return descriptor_; }

int flockhelper::GetState() { return state_; }

int flockhelper::Open() {
    descriptor_ = OpenExistingLockFile(path_);
    if (descriptor_ >= 0) return 0;
    const std::vector<std::string> parts = Components(path_);
    if (parts.empty()) return ENOENT;
    const size_t data_depth = DataDirDepth(path_, parts);
    OwnedDescriptor dir(open(path_[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errno;
    bool made = false;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        OwnedDescriptor next;
        // The folders above the data folder, and the data folder itself, are the system's.
        const bool repair = data_depth != 0 && i >= data_depth;
        if (const int error = EnterDir(dir.get(), parts[i], repair, next, made); error != 0)
            return error;
        dir.Reset(next.Release());
    }
    if (made) static_cast<void>(fchmod(dir.get(), kDirMode));
    int fd = -1;
    if (const int error = OpenLockFile(dir.get(), parts.back(), data_depth != 0, fd); error != 0)
        return error;
    descriptor_ = fd;
    return 0;
}

int flockhelper::OpenAndLock(bool wait, bool shared) {
    if (descriptor_ == -1) {
        if (const int error = Open(); error != 0) return error;
    }
    const int operation = (shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    while (flock(descriptor_, operation) != 0) {
        if (errno == EINTR || (errno == EWOULDBLOCK && wait)) continue;
        return errno;
    }
    return 0;
}
