#include "core/linex/filelock.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <tuple>

#include "core/common/safe_assert.h"
#include "core/linex/file_object.h"
#include "core/linex/filelock_detail.h"
#include "core/linex/filelock_trace.h"

namespace LinuxEx {

namespace {

constexpr char kSourceFile[] = "core/linex/filelock";

// A file's identity: the file system's id compared bytewise, then device and inode.
struct FileKey {
    unsigned char fsid[sizeof(fsid_t)];
    dev_t device;
    ino_t inode;

    bool operator<(const FileKey& other) const {
        const int order = std::memcmp(fsid, other.fsid, sizeof fsid);
        if (order != 0) return order < 0;
        return std::tie(device, inode) < std::tie(other.device, other.inode);
    }
};

using FileMap = std::map<FileKey, std::unique_ptr<FileObject>>;

struct DescriptorEntry {
    int flags;
    FileMap::iterator file;
};

using DescriptorMap = std::map<int, DescriptorEntry>;

// Guards both maps and the creation and destruction of file objects; always taken before a
// file object's own mutex.
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;

// Created on first use and never freed: descriptors may be released during exit.
FileMap& Files() {
    static FileMap* files = new FileMap;
    return *files;
}

DescriptorMap& Descriptors() {
    static DescriptorMap* descriptors = new DescriptorMap;
    return *descriptors;
}

std::atomic<long> g_type_for_test{0};

class GlobalLock {
public:
    GlobalLock() { pthread_mutex_lock(&g_mutex); }
    ~GlobalLock() { Release(); }
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;

    void Release() {
        if (held_) pthread_mutex_unlock(&g_mutex);
        held_ = false;
    }

private:
    bool held_ = true;
};

// The file system's id and type; both 0 when statfs fails.
struct FileSystem {
    fsid_t id{};
    long type = 0;
};

FileSystem ReadFileSystem(int result, const struct statfs& info) {
    FileSystem fs;
    if (result == 0) {
        fs.id = info.f_fsid;
        fs.type = static_cast<long>(info.f_type);
    }
    if (const long forced = g_type_for_test.load(std::memory_order_relaxed); forced != 0)
        fs.type = forced;
    return fs;
}

FileKey MakeKey(const FileSystem& fs, const struct stat& st) {
    FileKey key{};
    std::memcpy(key.fsid, &fs.id, sizeof key.fsid);
    key.device = st.st_dev;
    key.inode = st.st_ino;
    return key;
}

void Register(int fd, int flags, FileMap::iterator it) {
    Descriptors()[fd] = DescriptorEntry{flags, it};
    COMMON_SAFE_ASSERT(it->second, kSourceFile, 905);
    if (it->second) ++it->second->RefCount;
}

// A kept descriptor was opened by an earlier call: give it what this open asks of the file.
bool ApplyOpenFlags(int fd, int flags) {
    const int status = fcntl(fd, F_GETFL);
    if (status < 0) return false;
    const int wanted = (status & ~O_APPEND) | (flags & O_APPEND);
    if (wanted != status && fcntl(fd, F_SETFL, wanted) != 0) return false;
    return (flags & O_TRUNC) == 0 || ftruncate(fd, 0) == 0;
}

// A kept descriptor of the file at path, or -1 (then the caller opens the file).
int ReusePooled(const char* path, int flags, bool& failed) {
    struct stat st;
    // A link in the path's last place must not hand out a descriptor of its target.
    const int status = (flags & O_NOFOLLOW) != 0 ? lstat(path, &st) : stat(path, &st);
    if (status != 0) {
        failed = true;
        return -1;
    }
    struct statfs info;
    const int fs_result = statfs(path, &info);
    const FileKey key = MakeKey(ReadFileSystem(fs_result, info), st);
    // A read-only descriptor cannot be truncated; such an open goes to the system.
    if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) == O_RDONLY) return -1;

    GlobalLock lock;
    const auto it = Files().find(key);
    if (it == Files().end()) return -1;
    const int fd = it->second->TakePooled(flags);
    if (fd < 0) return -1;
    if (!ApplyOpenFlags(fd, flags)) {
        it->second->ReturnPooled(fd, flags);
        return -1;
    }
    Register(fd, flags, it);
    return fd;
}

int OpenAndRegister(const char* path, int flags, mode_t mode) {
    const int fd = open(path, flags, mode);
    if (fd < 0) return -1;
    try {
        struct stat st;
        if (fstat(fd, &st) != 0) {
            const int error = errno;
            COMMON_SAFE_ASSERT(false, kSourceFile, 921);
            TraceFailure("GetDescriptor", 921, fd);
            close(fd);
            errno = error;
            return -1;
        }
        struct statfs info;
        const int fs_result = fstatfs(fd, &info);
        const FileSystem fs = ReadFileSystem(fs_result, info);
        const FileKey key = MakeKey(fs, st);

        GlobalLock lock;
        auto it = Files().find(key);
        if (it == Files().end()) it = Files().emplace(key, CreateFileObject(fs.type, path)).first;
        Register(fd, flags, it);
        return fd;
    } catch (const std::bad_alloc&) {
        close(fd);
        errno = ENOMEM;
        return -1;
    }
}

FileObject* GetFileObject(int fd) {
    TraceCalled("GetFileObject", fd);
    const auto it = Descriptors().find(fd);
    return it == Descriptors().end() ? nullptr : it->second.file->second.get();
}

int DoLockOp(int fd, int64_t start, int64_t length, LockType type, bool wait) {
    TraceCalled("DoLockOp", fd);
    GlobalLock lock;
    FileObject* object = GetFileObject(fd);
    if (object == nullptr) {
        errno = EBADF;
        TraceFailure("DoLockOp", 1000, fd);
        return -1;
    }
    if (type == LOCK_NONE) return object->UnlockRegion(fd, start, length);
    // A waiting request must not block the other files; the caller's descriptor keeps the
    // object alive meanwhile.
    if (wait) lock.Release();
    return object->LockRegion(fd, start, length, type, wait);
}

int ReleaseDescriptor(int fd) {
    GlobalLock lock;
    const auto entry = Descriptors().find(fd);
    if (entry == Descriptors().end()) {
        errno = EBADF;
        TraceFailure("ReleaseDescriptor", 976, fd);
        return -1;
    }
    const FileMap::iterator file = entry->second.file;
    if (file->second->Release(fd, entry->second.flags)) Files().erase(file);
    Descriptors().erase(entry);
    return 0;
}

}  // namespace

int GetDescriptor(const char* path, int flags, mode_t mode) {
    try {
        if ((flags & (O_CREAT | O_EXCL)) == 0) {
            bool failed = false;
            const int fd = ReusePooled(path, flags, failed);
            if (failed) return -1;
            if (fd >= 0) return fd;
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
    return OpenAndRegister(path, flags, mode);
}

int LinuxExRangeLock(int fd, int command, struct flock* lock) {
    TraceCalled("LinuxExRangeLock", fd);
    if (lock == nullptr) {
        errno = EFAULT;
        TraceFailure("LinuxExRangeLock", 1106, fd);
        return -1;
    }
    if (lock->l_whence != SEEK_SET || (command != F_SETLK && command != F_SETLKW)) {
        errno = EOPNOTSUPP;
        TraceFailure("LinuxExRangeLock", 1114, fd);
        return -1;
    }
    const int64_t start = lock->l_start;
    // A negative length or one past the largest offset cannot be a region of the table.
    if (start < 0 || lock->l_len < 0 || lock->l_len > kWholeFileLength - start) {
        errno = EINVAL;
        TraceFailure("LinuxExRangeLock", 1122, fd);
        return -1;
    }
    const int64_t length = lock->l_len != 0 ? lock->l_len : kWholeFileLength - start;
    if (length == 0) {
        errno = EINVAL;
        TraceFailure("LinuxExRangeLock", 1130, fd);
        return -1;
    }
    const LockType type = lock->l_type == F_RDLCK   ? LOCK_SHARED
                          : lock->l_type == F_WRLCK ? LOCK_EXCLUSIVE
                                                    : LOCK_NONE;
    try {
        return DoLockOp(fd, start, length, type, command == F_SETLKW);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        TraceFailure("LinuxExRangeLock", 1147, fd);
        return -1;
    }
}

int LinuxExClose(int fd) {
    TraceCalled("LinuxExClose", fd);
    try {
        return ReleaseDescriptor(fd);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        TraceFailure("LinuxExClose", 1093, fd);
        return -1;
    }
}

namespace detail {

void SetFileSystemTypeForTest(long type) { g_type_for_test.store(type, std::memory_order_relaxed); }

}  // namespace detail

}  // namespace LinuxEx
