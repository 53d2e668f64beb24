/*
 * Carries out file operations on a single descriptor and opens the files they work on.
 * posix_dir::Open settles the flags, gets a descriptor from LinuxEx, checks and locks it, and
 * hands it to a posix_file, whose destructor gives it back. A failure is kept in the error of the
 * file: transfers, flushes, truncation and locks then do nothing, and IOCTL returns its code,
 * while positioning still runs. The custom_locking choice made at open decides whether the file is
 * locked as a whole there or by ranges later.
 */
#include "core/file/unix/posix_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>

#include "core/common/safe_assert.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/file/unix/posix_error.h"
#include "core/file/unix/posix_time.h"
#include "core/linex/filelock.h"

namespace {

// Set once SIGXFSZ is ignored: from the first open for writing on, writing past the file-size
// limit fails with EFBIG instead of killing the process.
std::atomic<bool> g_sigxfsz_ignored{false};

// Sets or releases one range lock. In a flock record a length of 0 reaches to the end of the file
// however far it grows, so offset 0 with length 0 covers the whole file. When lock is false,
// exclusive has no effect.
Common::Error DoLockFileHandle(bool lock, int fd, bool exclusive, bool wait, uint64_t offset,
                               uint64_t length) {
    struct flock record = {};
    record.l_type = !lock ? F_UNLCK : exclusive ? F_WRLCK : F_RDLCK;
    record.l_whence = SEEK_SET;
    record.l_start = static_cast<off_t>(offset);
    record.l_len = static_cast<off_t>(length);
    // With wait false the request fails at once on a conflicting lock; with wait true it blocks
    // until the range is free.
    if (LinuxEx::LinuxExRangeLock(fd, wait ? F_SETLKW : F_SETLK, &record) != 0)
        return MakePosixError(kFileErrorLock, 2239, nullptr, nullptr,
                              COMMON_ERROR_SITE(kPosixSource, "DoLockFileHandle", 197));
    return Common::Error();
}

// Guards the loops of Read and Write: a count above the request would make their unsigned
// remainder wrap around. Callers handle negative results first, as the cast would turn them into
// huge values.
void CheckTransferCount(ssize_t rr, uint64_t Size) {
    if (static_cast<uint64_t>(rr) > Size) Common::SafeAssert("rr <= Size", kPosixSource, 344);
}

// At most what one call may transfer.
size_t ChunkOf(uint64_t count) { return count > SSIZE_MAX ? SSIZE_MAX : count; }

}  // namespace

posix_file::posix_file(int fd, bool custom_locking) : fd_(fd), custom_locking_(custom_locking) {}

// The descriptor came from the lock layer in Open, so it goes back there and not to a plain close.
posix_file::~posix_file() { LinuxEx::LinuxExClose(fd_); }

// Repeats short reads until count bytes have arrived or the file ends. With 6 bytes left and a
// count of 10, the first call brings 6, the next returns 0, and read is 6 with no error set. After
// a failure, read still holds the bytes that arrived before it.
void posix_file::Read(void* buffer, uint64_t count, uint64_t& read) {
    read = 0;
    if (error.Failed()) return;
    auto* at = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::read(fd_, at, ChunkOf(count));
        // An interrupted call has transferred nothing, so it is repeated with the same pointer and
        // count.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = MakePosixError(kFileErrorRead, 2257, nullptr, nullptr,
                                   COMMON_ERROR_SITE(kPosixSource, "Read", 343));
            return;
        }
        if (n == 0) return;
        CheckTransferCount(n, count);
        read += static_cast<uint64_t>(n);
        at += n;
        count -= static_cast<uint64_t>(n);
    }
}

// Repeats short writes until all bytes are out. The caller must compare written with count,
// because some stops set no error.
void posix_file::Write(const void* buffer, uint64_t count, uint64_t& written) {
    written = 0;
    if (error.Failed()) return;
    const auto* at = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::write(fd_, at, ChunkOf(count));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // A result of 0 sets no errno, so it must not reach the errno tests below.
        if (n == 0) return;
        CheckTransferCount(n, count);
        written += static_cast<uint64_t>(n);
        at += n;
        count -= static_cast<uint64_t>(n);
    }
    // A remainder here means the loop was left by a failed write, whose errno is still current.
    if (count == 0) return;
    // A full disk or the file-size limit: the short count tells the caller (Write reports it).
    if (errno == EFBIG || errno == ENOSPC) return;
    error = MakePosixError(kFileErrorWrite, 2302, nullptr, nullptr,
                           COMMON_ERROR_SITE(kPosixSource, "Write", 374));
}

// Returns once fsync has pushed the file's data and metadata to the device. Write alone may leave
// them in the system's cache.
void posix_file::Flush() {
    if (error.Failed()) return;
    if (fsync(fd_) != 0)
        error = MakePosixError(kFileErrorWrite, 2302, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "Flush", 393));
}

// Positioning runs even while an error is set, and a success leaves that error in place.
uint64_t posix_file::SeekFrom(int64_t offset, int whence) {
    const off_t position = lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) {
        // The return value 0 is also a valid position, so the failure shows only in error. A
        // negative target, such as Seek(-1), ends here.
        error = MakePosixError(kFileErrorSeek, 2266, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "Seek", 401));
        return 0;
    }
    return static_cast<uint64_t>(position);
}

uint64_t posix_file::Seek(int64_t position) { return SeekFrom(position, SEEK_SET); }

uint64_t posix_file::Skip(int64_t distance) { return SeekFrom(distance, SEEK_CUR); }

// A distance of 0 returns the file size and a negative one counts back from the end. It calls
// lseek itself and not through SeekFrom, because EBADF is handled apart from other failures.
uint64_t posix_file::SeekEnd(int64_t distance) {
    const off_t position = lseek(fd_, static_cast<off_t>(distance), SEEK_END);
    if (position >= 0) return static_cast<uint64_t>(position);
    if (errno != EBADF) {
        error = MakePosixError(kFileErrorSeek, 2266, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "Seek", 401));
        return 0;
    }
    // After EBADF the target is computed from the size that fstat reports: size 100 and distance
    // -10 lead to Seek(90).
    struct stat data;
    if (fstat(fd_, &data) != 0) {
        error = MakePosixError(kFileErrorSeek, 2266, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "SeekEnd", 433));
        return 0;
    }
    error = Common::Error();
    return Seek(distance + data.st_size);
}

// Also extends: a size beyond the end adds bytes that read as zero. The file position does not
// move. Open uses this to empty a file after locking it.
void posix_file::Truncate(uint64_t size) {
    if (error.Failed()) return;
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0)
        error = MakePosixError(kFileErrorWrite, 2302, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "Truncate", 442));
}

// A refused lock stays in error, so later transfers and locks do nothing until it is cleared.
void posix_file::LockShared(uint64_t offset, uint64_t length, bool wait) {
    if (error.Failed() || !custom_locking_) return;
    error = DoLockFileHandle(true, fd_, false, wait, offset, length);
}

void posix_file::LockExclusive(uint64_t offset, uint64_t length, bool wait) {
    if (error.Failed() || !custom_locking_) return;
    error = DoLockFileHandle(true, fd_, true, wait, offset, length);
}

// Returns early while an error is set, so a range held at that moment is released only by a call
// made after the error is cleared.
void posix_file::Unlock(uint64_t offset, uint64_t length) {
    if (error.Failed() || !custom_locking_) return;
    error = DoLockFileHandle(false, fd_, false, false, offset, length);
}

// Finds the device sector of the current position in three steps: the block size, the block within
// the file, and the device block that FIBMAP gives for it. Sectors count 512 bytes.
uint32_t posix_file::GetSector(GetSectorRequest* request) {
    int block_size = 0;
    if (ioctl(fd_, FIGETBSZ, &block_size) != 0) {
        error = MakePosixError(kFileErrorNotSupported, 2275, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 560));
        return 0;
    }
    const uint32_t sectors_per_block = static_cast<uint32_t>(block_size) / 512;
    // A block smaller than a sector cannot be mapped (and would divide by zero below).
    if (sectors_per_block == 0) {
        error =
            MakeFileError(kFileErrorNotSupported, COMMON_ERROR_SITE(kPosixSource, "IOCTL", 560));
        return 0;
    }
    // With blocks of 4096 bytes there are 8 sectors per block. Position 10240 is sector 20, thus
    // sector 4 of block 2. If FIBMAP maps that block to 100, the physical sector is 804 and 4
    // sectors are left.
    const uint64_t sector = static_cast<uint64_t>(lseek(fd_, 0, SEEK_CUR)) / 512;
    const uint32_t within = static_cast<uint32_t>(sector % sectors_per_block);
    int block = static_cast<int>(sector / sectors_per_block);
    // FIBMAP reads the file's block number from the variable and overwrites it with the device
    // block, or with 0 where none is allocated.
    if (ioctl(fd_, FIBMAP, &block) != 0) {
        error = MakePosixError(kFileErrorNotSupported, 2275, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 580));
        return 0;
    }
    request->physical_sector =
        block == 0
            ? ~uint64_t{0}
            : static_cast<uint32_t>(static_cast<uint32_t>(block) * sectors_per_block + within);
    // The offset is below sectors_per_block, so at least 1 is left. A result of 0 from this method
    // therefore means failure.
    request->sectors_left = sectors_per_block - within;
    request->flag = 0;
    return static_cast<uint32_t>(request->sectors_left);
}

// If fchown fails, the mode is left untouched; if fchmod fails, the new owner stays.
uint32_t posix_file::SetOwner(const FileOwnerRequest& request) {
    struct stat data;
    if (fstat(fd_, &data) != 0) {
        error = MakePosixError(kFileErrorRead, 2293, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 610));
        return 0;
    }
    if ((data.st_uid != request.uid || data.st_gid != request.gid) &&
        fchown(fd_, request.uid, request.gid) != 0) {
        error = MakePosixError(kFileErrorAccessDenied, 2201, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 615));
        return 0;
    }
    // The mask drops the file type, so a full st_mode can be passed: 0104755 becomes 04755.
    if (fchmod(fd_, request.mode & 07777) != 0)
        error = MakePosixError(kFileErrorAccessDenied, 2201, nullptr, nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "IOCTL", 619));
    return 0;
}

// Shared by the status requests of files and directories, so their results can be compared; equal
// device and inode mean the same file.
void FillFileStatus(const struct stat& data, FileStatus& status) {
    status.device = data.st_dev;
    status.inode = data.st_ino;
    status.mode = data.st_mode;
    status.uid = data.st_uid;
    status.gid = data.st_gid;
    status.size = static_cast<uint64_t>(data.st_size);
    // The seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005.
    status.modification_ns = int64_t{data.st_mtim.tv_sec} * 1000000000 + data.st_mtim.tv_nsec;
    status.change_ns = int64_t{data.st_ctim.tv_sec} * 1000000000 + data.st_ctim.tv_nsec;
}

// Callers must look at error as well as the result: most requests return 0 even when they fail,
// GetSector returns a sector count, and a pass-through returns an error number.
uint32_t posix_file::IOCTL(IoctlRequest* request) {
    if (error.Failed()) return error.GetCode();
    switch (request->code) {
        case kIoctlGetSector:
            return GetSector(static_cast<GetSectorRequest*>(request));
        case kIoctlPassThrough: {
            auto* pass = static_cast<PassThroughRequest*>(request);
            // A failure here goes into the request and the result but not into error, so the file
            // remains usable after a refused pass-through.
            pass->result =
                ioctl(fd_, static_cast<unsigned long>(static_cast<int32_t>(pass->request)),
                      pass->argument);
            if (pass->result == 0) return 0;
            pass->error_number = errno;
            return static_cast<uint32_t>(pass->error_number);
        }
        case kIoctlSetAppendMode: {
            // The current flags are read first because F_SETFL replaces them together. Once
            // O_APPEND is set, each write goes to the end of the file, wherever Seek has put the
            // position.
            const int flags = fcntl(fd_, F_GETFL);
            if (flags == -1 || fcntl(fd_, F_SETFL, flags | O_APPEND) == -1) {
                const int error_number = errno;
                error =
                    Common::Error(kFileErrorWrite, COMMON_ERROR_SITE(kPosixSource, "IOCTL", 488));
                error.AddPosixError(error_number);
            }
            return 0;
        }
        case kIoctlGetFileFlags: {
            auto* flags = static_cast<FileFlagsRequest*>(request);
            int value = 0;
            if (ioctl(fd_, FS_IOC_GETFLAGS, &value) != 0) {
                error = MakePosixError(kFileErrorWrite, 2302, nullptr, nullptr,
                                       COMMON_ERROR_SITE(kPosixSource, "IOCTL", 506));
                return 0;
            }
            // Only the low half is replaced: 0x100000000 with a value of 0x10 becomes 0x100000010.
            // The unsigned cast keeps a negative value from spreading into the upper half.
            flags->flags = (flags->flags & ~uint64_t{0xFFFFFFFF}) | static_cast<uint32_t>(value);
            return 0;
        }
        case kIoctlSetFileFlags: {
            // The call sets the flags as a whole, so changing one flag means getting the current
            // ones first.
            int value =
                static_cast<int>(static_cast<FileFlagsRequest*>(request)->flags & 0xFFFFFFFF);
            if (ioctl(fd_, FS_IOC_SETFLAGS, &value) != 0)
                error = MakePosixError(kFileErrorWrite, 2302, nullptr, nullptr,
                                       COMMON_ERROR_SITE(kPosixSource, "IOCTL", 516));
            return 0;
        }
        case kIoctlSetFileTimes: {
            const auto* times = static_cast<FileTimesRequest*>(request);
            timeval values[2];
            // futimes expects the access time first, whereas the request lists the modification
            // time first.
            values[0] = TimeValueOfMilliseconds(times->access_time);
            values[1] = TimeValueOfMilliseconds(times->modification_time);
            if (futimes(fd_, values) != 0)
                error = MakePosixError(kFileErrorWrite, 2302, nullptr, nullptr,
                                       COMMON_ERROR_SITE(kPosixSource, "IOCTL", 481));
            return 0;
        }
        case kIoctlFreeRange: {
            const auto* range = static_cast<FreeRangeRequest*>(request);
            int result;
            // Repeated when a signal interrupts it. The kernel accepts FALLOC_FL_PUNCH_HOLE only
            // together with FALLOC_FL_KEEP_SIZE; the freed range then reads as zeros. A length of
            // 0 fails with EINVAL.
            do {
                result =
                    fallocate(fd_, FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE,
                              static_cast<off_t>(range->offset), static_cast<off_t>(range->length));
            } while (result != 0 && errno == EINTR);
            if (result != 0)
                error = MakePosixError(kFileErrorWrite, 2302, nullptr, nullptr,
                                       COMMON_ERROR_SITE(kPosixSource, "IOCTL", 525));
            return 0;
        }
        case kIoctlGetFileStatus: {
            struct stat data;
            if (fstat(fd_, &data) != 0) {
                error = MakePosixError(kFileErrorRead, 2293, nullptr, nullptr,
                                       COMMON_ERROR_SITE(kPosixSource, "IOCTL", 605));
                return 0;
            }
            FillFileStatus(data, static_cast<FileStatusRequest*>(request)->status);
            return 0;
        }
        case kIoctlSetFileOwner:
            return SetOwner(*static_cast<FileOwnerRequest*>(request));
        default:
            return file_object::IOCTL(request);
    }
}

// Returns null with error set on failure, and gives the descriptor back on each failure after it
// was obtained. The order matters: the entry is checked, then locked, and only then emptied.
posix_file* posix_dir::Open(const std::string& path, int flags, bool custom_locking, uint32_t mode,
                            const EntryCheck& check) {
    // Without custom locking the file is emptied only once it is locked.
    const bool truncate_later = !custom_locking && (flags & O_TRUNC) != 0;
    // Left in the flags, O_TRUNC would destroy the content before a refused lock could stop the
    // open.
    if (truncate_later) flags &= ~O_TRUNC;
    // Also selects the lock below: exclusive for writing, shared for reading only.
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    // Relaxed order is enough: threads that race here at worst ignore the signal twice, with the
    // same result.
    if (writing && !g_sigxfsz_ignored.load(std::memory_order_relaxed)) {
        signal(SIGXFSZ, SIG_IGN);
        g_sigxfsz_ignored.store(true, std::memory_order_relaxed);
    }
    // Opening a FIFO could wait for its other end before the check had a chance to refuse it;
    // O_NONBLOCK prevents that.
    if (check) flags |= O_NOFOLLOW | O_NONBLOCK;
    // Close-on-exec from birth; the flag is set again below for a descriptor of the pool.
    const int fd = LinuxEx::GetDescriptor(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd == -1) {
        error = MakePosixError(kFileErrorOpen, 2251, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "Open", 679));
        return nullptr;
    }
    if (check) {
        struct stat data;
        // Examines the open descriptor and not the path, so the entry checked is the one opened.
        // The error is built without errno, which means nothing when the check itself refuses.
        if (fstat(fd, &data) != 0 || !check(data)) {
            error = MakePathError(kFileErrorOpen, 2251, path.c_str(), nullptr,
                                  COMMON_ERROR_SITE(kPosixSource, "Open", 690));
            LinuxEx::LinuxExClose(fd);
            return nullptr;
        }
        // O_NONBLOCK was meant for the open alone, so it is removed while the other status flags
        // are kept.
        const int status = fcntl(fd, F_GETFL);
        if (status == -1 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) {
            error = MakePosixError(kFileErrorOpen, 2251, path.c_str(), nullptr,
                                   COMMON_ERROR_SITE(kPosixSource, "Open", 695));
            LinuxEx::LinuxExClose(fd);
            return nullptr;
        }
    }
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) == -1) {
        error = MakePosixError(kFileErrorOpen, 2251, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "Open", 705));
        LinuxEx::LinuxExClose(fd);
        return nullptr;
    }
    if (!custom_locking) {
        // Does not wait: if another holder has a conflicting lock, the open fails with
        // kFileErrorAccessDenied and carries the lock error as its cause.
        const Common::Error lock_error = DoLockFileHandle(true, fd, writing, false, 0, 0);
        if (lock_error.Failed()) {
            error =
                MakeFileError(kFileErrorAccessDenied, COMMON_ERROR_SITE(kPosixSource, "Open", 716));
            error.SetCause(lock_error);
            LinuxEx::LinuxExClose(fd);
            return nullptr;
        }
    }
    // From here on the object owns the descriptor, so a later failure deletes the file and must
    // not close the descriptor as well.
    auto* file = new posix_file(fd, custom_locking);
    if (truncate_later) {
        file->Truncate(0);
        if (file->error.Failed()) {
            error = MakePosixError(kFileErrorOpen, 2251, path.c_str(), nullptr,
                                   COMMON_ERROR_SITE(kPosixSource, "Open", 730));
            // Taken before the delete, since the error lives inside the file object.
            error.SetCause(file->TakeError());
            delete file;
            return nullptr;
        }
    }
    // Clears what an earlier attempt left. CreateRestoredFile relies on this when its second open
    // succeeds after kFileErrorExists.
    error = Common::Error();
    return file;
}
