// The calls on descriptors with which "uninstall.xml" and the uninstaller's wrapper script are
// written, behind one interface, so that the order in which the data, the rename and the
// directory reach the disk can be watched, and one of the calls made to fail.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

class DescriptorCalls {
public:
    virtual ~DescriptorCalls();
    // As open(2), openat(2), fchmod(2), fsync(2), renameat(2) and unlinkat(2).
    virtual int Open(const char* path, int flags) = 0;
    virtual int OpenAt(int dir, const char* name, int flags, mode_t mode) = 0;
    virtual int Fchmod(int fd, mode_t mode) = 0;
    virtual int Fsync(int fd) = 0;
    virtual int RenameAt(int from_dir, const char* from, int to_dir, const char* to) = 0;
    virtual int UnlinkAt(int dir, const char* name, int flags) = 0;
    // Writes all `size` bytes (again after a short write or EINTR); false with errno set.
    virtual bool WriteAll(int fd, const void* data, size_t size) = 0;
};

// The system's calls.
std::unique_ptr<DescriptorCalls> CreateSystemDescriptorCalls();

// The calls the engine makes: the system's unless a test put others in place.
DescriptorCalls& CurrentDescriptorCalls();

enum class ReplaceResult {
    kReplaced,
    kCreateFailed,  // the directory or the temporary file could not be opened
    kWriteFailed,   // the temporary file could not be written, flushed or renamed: it is gone
};

// Replaces the file `name` of the directory `dir_path` by the bytes, through the current calls:
// they go to the file `temp_name` (created or emptied, never through a link, given `mode`),
// reach the disk, and the file is renamed to `name`, a rename that reaches the disk with the
// directory. So `name` never holds a part of the data, and keeps its old content on a failure.
ReplaceResult ReplaceFile(const std::string& dir_path, const char* temp_name, const char* name,
                          const void* data, size_t size, mode_t mode);
