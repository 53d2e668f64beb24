#include "schedule/linux/lib/kept_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <utility>

#include "schedule/linux/lib/scheduler_descriptor.h"
#include "schedule/linux/lib/scheduler_detail.h"

namespace {

constexpr char kCopySuffix[] = ".new";
constexpr char kTemporarySuffix[] = ".tmp";

std::function<void(const char*)>& StepObserver() {
    static std::function<void(const char*)> observer;
    return observer;
}

void Step(const char* step) {
    if (StepObserver()) StepObserver()(step);
}

// 0 or the errno of the failed call; a short write with no errno of its own is a full disk.
int WriteAllAt(int fd, const std::string& bytes, off_t at) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t count =
            pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return ENOSPC;
        done += static_cast<size_t>(count);
    }
    return 0;
}

int ReadAll(int fd, std::string& bytes) {
    bytes.clear();
    return ReadToEnd(fd, bytes);
}

// 0 for a regular file, else EINVAL.
int RegularFile(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) return errno;
    return S_ISREG(status.st_mode) ? 0 : EINVAL;
}

int LockWhole(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

// The folder and the name of a path ("." for a name without a folder).
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Writes `content` completely into "<name>.tmp" with the mode and owner of the file, and makes
// it "<name>.new".
int PutCopy(int dir, const std::string& name, const struct stat& file, const std::string& content) {
    const std::string temporary = name + kTemporarySuffix;
    unlinkat(dir, temporary.c_str(), 0);
    OwnedDescriptor copy(
        openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.get() < 0) return errno;
    // Best effort: the copy is readable by whoever reads the file.
    static_cast<void>(fchown(copy.get(), file.st_uid, file.st_gid));
    int error = fchmod(copy.get(), file.st_mode & 07777) == 0 ? 0 : errno;
    if (error == 0) error = WriteAllAt(copy.get(), content, 0);
    if (error == 0 && fsync(copy.get()) != 0) error = errno;
    const int closed = copy.Close();
    if (error == 0) error = closed;
    if (error == 0) {
        Step("copy written");
        if (renameat(dir, temporary.c_str(), dir, (name + kCopySuffix).c_str()) != 0) error = errno;
    }
    if (error != 0) {
        unlinkat(dir, temporary.c_str(), 0);
        return error;
    }
    static_cast<void>(fsync(dir));  // the rename's durability; the copy is complete either way
    Step("copy in place");
    return 0;
}

// Writes `content` over the file and cuts it to its length; `steps` reports the steps.
int Overwrite(int fd, const std::string& content, bool steps) {
    if (const int error = WriteAllAt(fd, content, 0); error != 0) return error;
    if (steps) Step("file written");
    if (ftruncate(fd, static_cast<off_t>(content.size())) != 0) return errno;
    if (fsync(fd) != 0) return errno;
    return 0;
}

}  // namespace

namespace SchedulerDetail {

void SetKeptFileStepObserverForTesting(std::function<void(const char*)> observer) {
    StepObserver() = std::move(observer);
}

}  // namespace SchedulerDetail

int WriteKeptFile(const std::string& path, const std::string& content) {
    const auto [folder, name] = SplitPath(path);
    if (name.empty()) return EISDIR;
    OwnedDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errno;
    OwnedDescriptor file(openat(dir.get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (file.get() < 0) return errno;
    struct stat status;
    if (fstat(file.get(), &status) != 0) return errno;
    if (!S_ISREG(status.st_mode)) return EINVAL;
    if (const int error = LockWhole(file.get(), F_WRLCK); error != 0) return error;
    std::string old;
    if (const int error = ReadAll(file.get(), old); error != 0) return error;

    if (const int error = PutCopy(dir.get(), name, status, content); error != 0) return error;
    const int error = Overwrite(file.get(), content, true);
    if (error != 0) {
        // Put the old content back; only when that holds does the copy go, so that a reader
        // never meets a file written halfway.
        if (Overwrite(file.get(), old, false) != 0) return error;
    } else {
        Step("file cut");
    }
    unlinkat(dir.get(), (name + kCopySuffix).c_str(), 0);
    return error;
}

int ReadKeptFile(const std::string& path, std::string& content) {
    content.clear();
    // Opened without waiting, so that a FIFO standing at either path cannot hold the reader.
    constexpr int kOpen = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    OwnedDescriptor file(open(path.c_str(), kOpen));
    if (file.get() < 0) return errno;
    if (const int error = RegularFile(file.get()); error != 0) return error;
    if (const int error = LockWhole(file.get(), F_RDLCK); error != 0) return error;
    OwnedDescriptor copy(open((path + kCopySuffix).c_str(), kOpen | O_NOFOLLOW));
    if (copy.get() < 0 && errno != ENOENT) return errno;
    if (copy.get() >= 0) {
        if (const int error = RegularFile(copy.get()); error != 0) return error;
    }
    return ReadAll(copy.get() >= 0 ? copy.get() : file.get(), content);
}
