// posix_file: the rio_file of a real file, over one descriptor of the byte-range lock layer.
// Made only by posix_dir::Open.
#pragma once

#include <cstdint>

#include "core/include/file/file.h"

// "GSEC": maps the current position to a device sector; the result is the sectors left in
// the block.
constexpr uint64_t kIoctlGetSector = MakeIoctlCode('G', 'S', 'E', 'C');
struct GetSectorRequest : IoctlRequest {
    uint64_t physical_sector;  // all ones for a hole
    uint64_t sectors_left;
    uint8_t flag;
};

// "UIOC": passes an ioctl through; the result is 0 or the error number.
constexpr uint64_t kIoctlPassThrough = MakeIoctlCode('U', 'I', 'O', 'C');
struct PassThroughRequest : IoctlRequest {
    int64_t request;  // the low 32 bits are used
    void* argument;
    int32_t result;
    int32_t error_number;
};

// "SAMI": switches the descriptor to append mode.
constexpr uint64_t kIoctlSetAppendMode = MakeIoctlCode('S', 'A', 'M', 'I');

// "SUFL": sets the inode flags from the low 32 bits of FileFlagsRequest::flags.
constexpr uint64_t kIoctlSetFileFlags = MakeIoctlCode('S', 'U', 'F', 'L');

// "SFTM": sets the file's times (milliseconds since 1970; the creation time is not used).
constexpr uint64_t kIoctlSetFileTimes = MakeIoctlCode('S', 'F', 'T', 'M');
struct FileTimesRequest : IoctlRequest {
    int64_t modification_time;
    int64_t creation_time;
    int64_t access_time;
};

// "SDAT": frees the storage of a byte range and keeps the file size.
constexpr uint64_t kIoctlFreeRange = MakeIoctlCode('S', 'D', 'A', 'T');
struct FreeRangeRequest : IoctlRequest {
    int64_t offset;
    int64_t length;
};

// What stat reports of a file: its identity (device and inode), type and permission bits,
// owner, size and the times of its last change of content and of status (nanoseconds).
struct FileStatus {
    uint64_t device;
    uint64_t inode;
    uint32_t mode;  // st_mode
    uint32_t uid;
    uint32_t gid;
    uint64_t size;
    int64_t modification_ns;
    int64_t change_ns;
};

// "GSTA": the status of the open file (fstat).
constexpr uint64_t kIoctlGetFileStatus = MakeIoctlCode('G', 'S', 'T', 'A');
struct FileStatusRequest : IoctlRequest {
    FileStatus status;
};

// "SOWN": gives the open file an owner and permission bits (fchown, then fchmod, which keeps the
// set-id bits that a change of owner clears); an owner equal to the file's own is not set.
constexpr uint64_t kIoctlSetFileOwner = MakeIoctlCode('S', 'O', 'W', 'N');
struct FileOwnerRequest : IoctlRequest {
    uint32_t mode;  // permission bits, 07777
    uint32_t uid;
    uint32_t gid;
};

class posix_file : public rio_file {
public:
    // Takes over `fd`, a descriptor of the lock layer. Without custom locking the file was
    // locked as a whole at open and its own lock operations do nothing.
    posix_file(int fd, bool custom_locking);
    ~posix_file() override;

    void Read(void* buffer, uint64_t count, uint64_t& read) override;
    void Write(const void* buffer, uint64_t count, uint64_t& written) override;
    void Flush() override;
    uint64_t Seek(int64_t position) override;
    uint64_t Skip(int64_t distance) override;
    uint64_t SeekEnd(int64_t distance) override;
    void Truncate(uint64_t size) override;
    void LockShared(uint64_t offset, uint64_t length, bool wait) override;
    void LockExclusive(uint64_t offset, uint64_t length, bool wait) override;
    void Unlock(uint64_t offset, uint64_t length) override;
    uint32_t IOCTL(IoctlRequest* request) override;

private:
    uint64_t SeekFrom(int64_t offset, int whence);
    uint32_t GetSector(GetSectorRequest* request);
    uint32_t SetOwner(const FileOwnerRequest& request);

    const int fd_;
    const bool custom_locking_;
};
