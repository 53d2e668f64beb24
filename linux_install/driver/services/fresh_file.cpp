/*
 * Copies an open source into a newly made file. CopyToFreshFile opens the directory once and then
 * creates and removes the file relative to that descriptor, so both act on the same directory even
 * if its path is changed meanwhile. CreateFreshFileAt makes the file and CopyToDescriptor fills
 * it.
 */
#include "linux_install/driver/services/fresh_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "core/file/unix/posix_error.h"
#include "core/include/file/file.h"
#include "linux_install/engine/descriptor.h"

namespace {

constexpr char kSource[] = "linux_install/driver/services/fresh_file";
constexpr uint32_t kOpenMessage = 2251;
constexpr uint32_t kWriteMessage = 2302;
constexpr size_t kCopyChunk = 102400;

}  // namespace

Common::Error CopyToDescriptor(i_file& source, int fd, const std::string& path) {
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kCopyChunk]);
    for (;;) {
        uint64_t read = 0;
        // A short read does not end the copy; only a read of 0 bytes does. The error is tested
        // before the count, since a failed read may also deliver nothing.
        source.Read(buffer.get(), kCopyChunk, read);
        if (source.error.Failed()) return source.TakeError();
        if (read == 0) return Common::kEmptyError;
        if (!WriteAll(fd, buffer.get(), static_cast<size_t>(read)))
            return MakePosixError(kFileErrorWrite, kWriteMessage, path.c_str(), nullptr,
                                  COMMON_ERROR_SITE(kSource, "CopyToFreshFile", 58));
    }
}

int CreateFreshFileAt(int dir_fd, const std::string& name) {
    // A link or file under the name goes first; should another take its place before the file
    // is made, O_EXCL refuses it.
    unlinkat(dir_fd, name.c_str(), 0);
    // unlinkat with no flags does not remove a directory, and its result is not tested: whatever
    // is still there makes this call fail with EEXIST.
    return openat(dir_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

FreshFileResult CopyToFreshFile(i_file& source, const std::string& directory,
                                const std::string& name, Common::Error& error) {
    const std::string path = directory + "/" + name;
    const ScopedDescriptor dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() == -1 || name.empty() || name.find('/') != std::string::npos) {
        // The directory did open, so errno says nothing about the bad name and is set here; a
        // failed open keeps its own errno.
        if (dir.get() != -1) errno = EINVAL;
        error = MakePosixError(kFileErrorCreate, kOpenMessage, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kSource, "CopyToFreshFile", 70));
        return FreshFileResult::kCreateFailed;
    }
    const ScopedDescriptor file(CreateFreshFileAt(dir.get(), name));
    if (file.get() == -1) {
        error = MakePosixError(kFileErrorCreate, kOpenMessage, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kSource, "CopyToFreshFile", 79));
        return FreshFileResult::kCreateFailed;
    }
    error = CopyToDescriptor(source, file.get(), path);
    if (!error.Failed()) return FreshFileResult::kCopied;
    // The entry can be removed while the descriptor is still open, and the cause of the failure is
    // already stored in `error`.
    unlinkat(dir.get(), name.c_str(), 0);
    return FreshFileResult::kCopyFailed;
}
