// A descriptor that the scheduler's file code owns, closed when the object goes, and the
// whole-buffer reads and writes on one.
#pragma once

#include <cstddef>
#include <string>

class OwnedDescriptor {
public:
    explicit OwnedDescriptor(int fd = -1) : fd_(fd) {}
    ~OwnedDescriptor() { Reset(-1); }
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes the one held, if any, and keeps `fd`.
    void Reset(int fd);
    int Release();
    // Closes now: 0, or the errno of close (which can report a write that did not land).
    int Close();

private:
    int fd_;
};

// Writes all bytes, again after a short write or EINTR: 0, or the errno of the failed call (a
// write that makes no progress counts as ENOSPC).
int WriteFully(int fd, const void* bytes, size_t length);
// Appends everything up to the end of the file: 0 or the errno of the failed read.
int ReadToEnd(int fd, std::string& bytes);
