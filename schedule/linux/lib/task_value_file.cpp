/*
 * Stores each value as a text file in its task's folder and reads it back as bytes, text or a
 * number. Writes open the folder first, making it when it is missing, and work relative to that
 * descriptor, so the new file and the rename stay in one directory. The numeric and text functions
 * are thin layers over WriteTaskValueFile and ReadTaskValueFile. Reading reports success even when
 * there is nothing to read, so callers tell a missing value by its empty bytes or by the default
 * they passed.
 */
#include "schedule/linux/lib/task_value_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/file/utils.h"
#include "schedule/linux/lib/scheduler_descriptor.h"
#include "schedule/linux/lib/scheduler_dirs.h"
#include "schedule/linux/lib/scheduler_results.h"

namespace {

constexpr mode_t kValueFileMode = 0644;

// The task's folder, made when missing, opened for the *at calls: -1 when it cannot be.
int OpenTaskDir(uint32_t uid, uint32_t task_id) {
    const std::string path = SchedulerTaskDirPath(uid, task_id);
    if (path.empty()) return -1;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int fd = open(path.c_str(), kFlags);
    // Only a missing folder leads to its creation; another error, such as a refused permission,
    // goes back as -1 at once.
    if (fd >= 0 || errno != ENOENT) return fd;
    std::unique_ptr<rio_dir> dir = OpenSchedulerSubdir(SchedulerDir::kTask, uid, task_id);
    if (dir != nullptr) static_cast<void>(CreateDirTree(*dir));
    // The result of creating the folder is ignored because this second open decides: it fails if
    // the folder still is not there.
    return open(path.c_str(), kFlags);
}

// A new file beside the value for its next text, named so that nothing takes it for a value or
// a run's file: -1 when none can be made.
int CreateTemporary(int dir, const char* name, std::string& temporary) {
    // The process id keeps processes apart and the serial keeps the threads of one process apart.
    // O_EXCL catches what is left, such as a file that an ended process with the same id left
    // behind.
    static std::atomic<uint32_t> serial{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld-%u.tmp", static_cast<long>(getpid()),
                      serial.fetch_add(1));
        // For the name "count", process 1200 and serial 0 this gives ".count.1200-0.tmp". The
        // caller needs the name afterwards to rename or remove the file.
        temporary = std::string(".") + name + suffix;
        const int fd = openat(dir, temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kValueFileMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Holds a shared lock of the whole file, taken without waiting.
bool LockWholeShared(int fd) {
    // The zeroed start and length matter: from SEEK_SET, a length of 0 reaches to the end of the
    // file, however far it grows.
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &lock) == 0;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

uint32_t WriteTaskValueFile(const char* name, uint32_t uid, uint32_t task_id, const void* bytes,
                            size_t length) {
    OwnedDescriptor dir(OpenTaskDir(uid, task_id));
    if (dir.get() < 0) return kSchedulerNotFound;
    std::string temporary;
    OwnedDescriptor file(CreateTemporary(dir.get(), name, temporary));
    if (file.get() < 0) return kSchedulerNotFound;
    // A file system can report a failed write as late as the close.
    if (WriteFully(file.get(), bytes, length) != 0 || file.Close() != 0 ||
        renameat(dir.get(), temporary.c_str(), dir.get(), name) != 0) {
        // The rename has not taken place on this path, so the value under its own name is
        // untouched and only the temporary file has to go.
        static_cast<void>(unlinkat(dir.get(), temporary.c_str(), 0));
        return kSchedulerNotFound;
    }
    return kSchedulerOk;
}

uint32_t WriteTaskValueUInt32(const char* name, uint32_t uid, uint32_t task_id, uint32_t value) {
    // Ten digits and the terminator are the most a 32-bit number needs; the 64-bit form below
    // needs twenty digits and one.
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%u", value);
    return WriteTaskValueFile(name, uid, task_id, text, static_cast<size_t>(length));
}

uint32_t WriteTaskValueUInt64(const char* name, uint32_t uid, uint32_t task_id, uint64_t value) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%" PRIu64, value);
    return WriteTaskValueFile(name, uid, task_id, text, static_cast<size_t>(length));
}

uint32_t ReadTaskValueFile(const char* name, uint32_t uid, uint32_t task_id,
                           std::vector<uint8_t>& bytes) {
    // Cleared before anything can fail, so that each early return leaves the caller an empty value
    // and not the bytes of an earlier read.
    bytes.clear();
    const std::string dir = SchedulerTaskDirPath(uid, task_id);
    if (dir.empty()) return kSchedulerOk;
    // Without waiting: a FIFO or a device at the name must not hold the reader.
    OwnedDescriptor file(
        open((dir + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    // The type is checked on the open descriptor, not on the path, so the file that was checked is
    // the one that is read. fstat has to succeed before st_mode means anything.
    if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !LockWholeShared(file.get()))
        return kSchedulerOk;
    std::string text;
    // Text from a read that failed halfway is dropped, so a cut-off number is not taken for the
    // value.
    if (ReadToEnd(file.get(), text) == 0) bytes.assign(text.begin(), text.end());
    return kSchedulerOk;
}

uint32_t ReadTaskValueText(const char* name, uint32_t uid, uint32_t task_id, std::string& text) {
    std::vector<uint8_t> bytes;
    const uint32_t result = ReadTaskValueFile(name, uid, task_id, bytes);
    text = Text(bytes);
    return result;
}

uint32_t ReadTaskValueUInt32(const char* name, uint32_t uid, uint32_t task_id, uint32_t& value,
                             uint32_t default_value) {
    std::vector<uint8_t> bytes;
    const uint32_t result = ReadTaskValueFile(name, uid, task_id, bytes);
    value = TaskValueToUInt32(bytes, default_value);
    return result;
}

uint32_t ReadTaskValueUInt64(const char* name, uint32_t uid, uint32_t task_id, uint64_t& value,
                             uint64_t default_value) {
    std::vector<uint8_t> bytes;
    const uint32_t result = ReadTaskValueFile(name, uid, task_id, bytes);
    value = TaskValueToUInt64(bytes, default_value);
    return result;
}

uint32_t TaskValueToUInt32(const std::vector<uint8_t>& bytes, uint32_t default_value) {
    if (bytes.empty()) return default_value;
    // The bytes carry no terminator, which strtoul needs, hence the copy into a string. Reading
    // stops at the first character that is no digit: "12ab" gives 12.
    return static_cast<uint32_t>(std::strtoul(Text(bytes).c_str(), nullptr, 10));
}

uint64_t TaskValueToUInt64(const std::vector<uint8_t>& bytes, uint64_t default_value) {
    if (bytes.empty()) return default_value;
    return std::strtoull(Text(bytes).c_str(), nullptr, 10);
}

uint32_t DeleteTaskValueFile(const char* name, uint32_t uid, uint32_t task_id) {
    OwnedDescriptor dir(OpenTaskDir(uid, task_id));
    // The result is ignored because a value that does not exist is already in the state the caller
    // asks for.
    if (dir.get() >= 0) static_cast<void>(unlinkat(dir.get(), name, 0));
    return kSchedulerOk;
}

void DeleteTaskDirectory(uint32_t uid, uint32_t task_id) {
    std::unique_ptr<rio_dir> dir = OpenSchedulerSubdir(SchedulerDir::kTask, uid, task_id);
    if (dir != nullptr) RemoveDirTree(*dir, false);
}
