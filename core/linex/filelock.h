// Byte-range locks with per-descriptor semantics over POSIX descriptors: locks taken through
// different descriptors of one file conflict with each other even within one process, and
// releasing a descriptor drops only the locks taken through it. The system lock is taken as
// well, which is what other processes see; every descriptor of a file stays open while any
// lock on the file is held (a POSIX close would drop all of the process's locks on it).
//
// A descriptor from GetDescriptor is locked only through LinuxExRangeLock and released only
// through LinuxExClose, never by a plain close. Failures give -1 and errno; nothing throws.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

namespace LinuxEx {

// Like open(2). Without O_CREAT and O_EXCL a descriptor of the same file kept open by an
// earlier LinuxExClose is handed out again (same access mode, offset 0, O_TRUNC and O_APPEND
// of this call applied).
int GetDescriptor(const char* path, int flags, mode_t mode);

// Like fcntl(2) with F_SETLK (fails at once with EAGAIN) or F_SETLKW (waits). l_type F_RDLCK
// is shared, F_WRLCK exclusive, anything else unlocks; l_whence must be SEEK_SET; l_len 0
// means to the end of the file. An unlock must name exactly a region locked through the same
// descriptor.
int LinuxExRangeLock(int fd, int command, struct flock* lock);

// Like close(2): releases every lock taken through the descriptor, then closes it, or keeps
// it open for reuse while other descriptors of the file hold locks.
int LinuxExClose(int fd);

}  // namespace LinuxEx
