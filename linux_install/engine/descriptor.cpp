/*
 * Owns a descriptor for the length of a scope, and writes a buffer whole where a single write(2)
 * may take only a part.
 */
#include "linux_install/engine/descriptor.h"

#include <unistd.h>

#include <cerrno>

ScopedDescriptor::~ScopedDescriptor() {
    if (fd_ != -1) close(fd_);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size != 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure too, since repeating it could loop forever.
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
