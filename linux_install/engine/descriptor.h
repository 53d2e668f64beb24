// Plain descriptors for the files the engine and the driver write with open(2) and openat(2)
// rather than through the file objects: where an entry must be created exclusively, not
// followed, or renamed into place.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Closes the descriptor (-1: none) when it goes.
class ScopedDescriptor {
public:
    explicit ScopedDescriptor(int fd) : fd_(fd) {}
    ~ScopedDescriptor();
    ScopedDescriptor(const ScopedDescriptor&) = delete;
    ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// Writes all `size` bytes (again after a short write or EINTR); false with errno on a failure.
bool WriteAll(int fd, const void* data, size_t size);

enum class ReplaceResult {
    kReplaced,
    kCreateFailed,  // no temporary file could be made
    kWriteFailed,   // it could not be written, flushed or renamed, and is gone again
};

// Writes the bytes as a new file `temp_name` of the directory `dir_fd` (an entry that held that
// name is removed first; the file is made with O_EXCL and O_NOFOLLOW and given `mode`), flushes
// it to disk and renames it to `name`, so that `name` never holds a part of the data. On a
// failure `name` is as it was and errno tells why.
ReplaceResult ReplaceFileAt(int dir_fd, const char* temp_name, const char* name, const void* data,
                            size_t size, mode_t mode);
