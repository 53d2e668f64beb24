// The IOCTL requests of the POSIX directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "core/file/backup.h"
#include "core/file/unix/posix_backup.h"
#include "core/file/unix/posix_dir.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/file/unix/posix_error.h"
#include "core/file/unix/posix_time.h"
#include "core/linex/file_system_name.h"

namespace {

// Scales the microsecond part by 1000, so a tv_usec of 500000 becomes a tv_nsec of 500000000.
timespec TimeSpecOfMilliseconds(int64_t milliseconds) {
    const timeval value = TimeValueOfMilliseconds(milliseconds);
    timespec result;
    result.tv_sec = value.tv_sec;
    result.tv_nsec = value.tv_usec * 1000;
    return result;
}

}  // namespace

// Reports through error and returns 0 on success and failure alike. The type is checked with
// lstat, which describes a link itself and not its target.
uint32_t posix_dir::SetEntryTimes(EntryTimesRequest* request) {
    std::string path;
    if (!PathOfName(request->name, path)) {
        error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1517));
        return 0;
    }
    struct stat data;
    if (lstat(path.c_str(), &data) != 0) {
        error = MakePosixError(kFileErrorRead, 2257, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1519));
        return 0;
    }
    // A link's times are not set; nor is a link put in the entry's place after the check
    // followed to its target.
    if (S_ISLNK(data.st_mode)) {
        error =
            MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1521));
        return 0;
    }
    // utimensat takes the access time first and the modification time second.
    const timespec values[2] = {TimeSpecOfMilliseconds(request->access_time),
                                TimeSpecOfMilliseconds(request->modification_time)};
    if (utimensat(AT_FDCWD, path.c_str(), values, AT_SYMLINK_NOFOLLOW) != 0) {
        error = MakeFileError(kFileErrorWrite, COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1523));
        return 0;
    }
    error = Common::Error();
    return 0;
}

// Tries an exclusive creation first and opens the entry that is already there only when that fails
// with kFileErrorExists. On return, existed tells that the name was taken, and file is null if
// neither open succeeded.
uint32_t posix_dir::CreateRestoredFile(CreateRestoredFileRequest* request) {
    request->file = nullptr;
    request->existed = false;
    std::string path;
    if (PathToOpen(request->name, path)) {
        // O_EXCL makes the check and the creation one step, so a file returned here with existed
        // false was made by this call. Passing false for custom locking makes Open lock the whole
        // file.
        request->file = Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, false, 0644);
        if (request->file == nullptr && error.GetCode() == kFileErrorExists) {
            request->existed = true;
            // Without O_CREAT, an entry removed since the first attempt gives an error and is not
            // made anew. Open holds O_TRUNC back until the entry has passed the check and the lock
            // is held, so a refused file keeps its content.
            request->file = Open(path, O_RDWR | O_TRUNC, false, 0,
                                 [](const struct stat& opened) { return S_ISREG(opened.st_mode); });
        }
    }
    // Reached on each path: after a refused name, a failed open and a success.
    ReportCreateFailure();
    return 0;
}

// Answers with the device numbers of the directory, climbing towards the root until a stat
// succeeds.
uint32_t posix_dir::GetDevice(DeviceRequest* request) {
    // The trailing slash makes stat follow a link in the last component and fail with ENOTDIR if
    // it is no directory. A path of one character, such as the root, gets no second slash.
    std::string path = path_.size() > 1 ? path_ + '/' : path_;
    struct stat data;
    // A directory that does not exist yet lies on the device of its nearest existing ancestor.
    while (stat(path.c_str(), &data) != 0) {
        // Finds the slash before the last component. "/a/b/" has 5 characters, so the search
        // starts at index 2, finds the slash there and leaves "/a/"; the next round leaves "/".
        // Errors other than ENOENT and ENOTDIR end the climb, as does a failure at the root.
        const size_t slash = path.size() > 2 && (errno == ENOENT || errno == ENOTDIR)
                                 ? path.rfind('/', path.size() - 3)
                                 : std::string::npos;
        if (slash == std::string::npos) {
            error = MakeFileError(kFileErrorNotSupported,
                                  COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1496));
            return 0;
        }
        path.resize(slash + 1);
    }
    request->major = major(data.st_dev);
    request->minor = minor(data.st_dev);
    // The local path may have been cut to an ancestor by now, so the directory's own path is
    // reported.
    request->path = GetPath();
    error = Common::Error();
    return 0;
}

// Writes the name of the file system type in upper case and zero-terminated into the fixed array
// of the request.
uint32_t posix_dir::GetFileSystemType(FileSystemTypeRequest* request) {
    const std::string path = path_.size() > 1 ? path_ + '/' : path_;
    struct statfs data;
    if (statfs(path.c_str(), &data) != 0) {
        error = MakePosixError(kFileErrorNotSupported, 2275, path_.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1548));
        return 0;
    }
    const char* name = LinuxEx::FileSystemTypeName(data.f_type);
    // Counts array elements, not bytes, since the name is stored in 16-bit units.
    constexpr size_t kCapacity = sizeof request->name / sizeof request->name[0];
    size_t i = 0;
    // Stops one element early to keep room for the terminator: a capacity of 4 would hold three
    // characters and the zero. The cast to unsigned char is needed because toupper is undefined
    // for negative values other than EOF.
    for (; name[i] != 0 && i + 1 < kCapacity; ++i)
        request->name[i] = static_cast<char16_t>(std::toupper(static_cast<unsigned char>(name[i])));
    request->name[i] = 0;
    return 0;
}

// Uses stat and so reports the target of a link, unlike SetEntryTimes, which refuses links. A link
// whose target is missing gives kFileErrorNotFound.
uint32_t posix_dir::GetEntryStatus(EntryStatusRequest* request) {
    std::string path;
    if (!PathOfName(request->name, path)) {
        error = MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1561));
        return 0;
    }
    struct stat data;
    if (stat(path.c_str(), &data) != 0) {
        error = MakePosixError(kFileErrorRead, 2293, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1566));
        return 0;
    }
    FillFileStatus(data, request->status);
    error = Common::Error();
    return 0;
}

// Syncs the directory itself, which is what makes created, renamed or removed entries durable;
// syncing a file alone does not cover its entry.
uint32_t posix_dir::SyncDir() {
    const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = MakePosixError(kFileErrorOpen, 2251, path_.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1576));
        return 0;
    }
    if (fsync(fd) != 0)
        error = MakePosixError(kFileErrorWrite, 2302, path_.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 1581));
    else
        error = Common::Error();
    // Closed only after the error is built, because close may change the errno that MakePosixError
    // reads.
    close(fd);
    return 0;
}

// Opens the file with its content kept, or creates it. No whole-file lock is taken, so callers
// lock ranges themselves. The file pointer is cleared first so that it is null after a failure.
uint32_t posix_dir::OpenOrCreate(OpenOrCreateRequest* request) {
    request->file = nullptr;
    std::string path;
    if (!PathToOpen(request->name, path)) return 0;
    // The mode counts only if the file is created. Passing a check also makes Open refuse a link
    // as the last component.
    request->file = Open(path, O_RDWR | O_CREAT, true, request->mode,
                         [](const struct stat& data) { return S_ISREG(data.st_mode); });
    return 0;
}

// Fails with kFileErrorExists if the name is taken, even by a link. No entry check is passed,
// since with O_EXCL a successful open has just made a regular file.
uint32_t posix_dir::CreateNewFile(CreateNewFileRequest* request) {
    request->file = nullptr;
    std::string path;
    if (!PathToOpen(request->name, path)) return 0;
    request->file = Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, true, request->mode);
    return 0;
}

// The code alone decides which request type the pointer is cast to, so the caller must pair them
// correctly. Results go into the request and failures into error; the handlers here return 0
// either way.
uint32_t posix_dir::IOCTL(IoctlRequest* request) {
    switch (request->code) {
        case kIoctlSetEntryTimes:
            return SetEntryTimes(static_cast<EntryTimesRequest*>(request));
        case kIoctlGetDevice:
            return GetDevice(static_cast<DeviceRequest*>(request));
        case kIoctlCreateRestoredFile:
            return CreateRestoredFile(static_cast<CreateRestoredFileRequest*>(request));
        // The returned error is assigned whole, so a success also replaces an error left by an
        // earlier request. Restore works the same way but passes name where backup passes entry.
        case kIoctlBackup: {
            const auto& backup = *static_cast<BackupRequest*>(request);
            error = PosixBackupFile(*this, backup.entry, backup);
            return 0;
        }
        case kIoctlRestore: {
            const auto& restore = *static_cast<BackupRequest*>(request);
            error = PosixRestoreFile(*this, restore.name, restore);
            return 0;
        }
        case kIoctlGetFileSystemType:
            return GetFileSystemType(static_cast<FileSystemTypeRequest*>(request));
        // The same code sent to a posix_file expects a FileStatusRequest; here the request must
        // also carry the name of the entry.
        case kIoctlGetFileStatus:
            return GetEntryStatus(static_cast<EntryStatusRequest*>(request));
        case kIoctlSyncDir:
            return SyncDir();
        case kIoctlOpenOrCreate:
            return OpenOrCreate(static_cast<OpenOrCreateRequest*>(request));
        case kIoctlCreateNewFile:
            return CreateNewFile(static_cast<CreateNewFileRequest*>(request));
        default:
            return rio_dir::IOCTL(request);
    }
}
