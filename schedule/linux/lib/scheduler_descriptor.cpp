/*
 * Owns a file descriptor, with a negative number meaning none, and moves whole buffers through
 * descriptors despite short transfers and interrupted calls.
 */
#include "schedule/linux/lib/scheduler_descriptor.h"

#include <unistd.h>

#include <cerrno>

void OwnedDescriptor::Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

int OwnedDescriptor::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int OwnedDescriptor::Close() {
    // Ownership is given up before closing, so the destructor cannot close the same number again
    // after it has gone to another file.
    const int fd = Release();
    return fd < 0 || close(fd) == 0 ? 0 : errno;
}

int WriteFully(int fd, const void* bytes, size_t length) {
    const char* at = static_cast<const char*>(bytes);
    for (size_t done = 0; done < length;) {
        const ssize_t count = write(fd, at + done, length - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return ENOSPC;
        done += static_cast<size_t>(count);
    }
    return 0;
}

// After an error, `bytes` keeps what was read before it.
int ReadToEnd(int fd, std::string& bytes) {
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno;
        if (count == 0) return 0;
        bytes.append(buffer, static_cast<size_t>(count));
    }
}
