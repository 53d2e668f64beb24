#include "linux_install/engine/descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

ScopedDescriptor::~ScopedDescriptor() {
    if (fd_ != -1) close(fd_);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size != 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

ReplaceResult ReplaceFileAt(int dir_fd, const char* temp_name, const char* name, const void* data,
                            size_t size, mode_t mode) {
    unlinkat(dir_fd, temp_name, 0);
    const ScopedDescriptor file(
        openat(dir_fd, temp_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() == -1) return ReplaceResult::kCreateFailed;
    if (fchmod(file.get(), mode) == 0 && WriteAll(file.get(), data, size) &&
        fsync(file.get()) == 0 && renameat(dir_fd, temp_name, dir_fd, name) == 0) {
        fsync(dir_fd);
        return ReplaceResult::kReplaced;
    }
    const int saved = errno;
    unlinkat(dir_fd, temp_name, 0);
    errno = saved;
    return ReplaceResult::kWriteFailed;
}
