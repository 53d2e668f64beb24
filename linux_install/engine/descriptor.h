// Plain descriptors for the files the engine and the driver write with open(2) and openat(2)
// rather than through the file objects: where an entry must be created exclusively, not
// followed, or renamed into place.
#pragma once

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
