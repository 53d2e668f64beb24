// The real file system: every file and directory is opened by a path relative to a directory
// object. A directory object is only a path; creating one checks nothing on disk.
#pragma once

#include "core/file/unix/posix_file.h"
#include "core/include/file/dir.h"

// The directory object of the process's working directory, owned by the caller. The working
// directory is read at the first call and kept: later calls give the same directory, also after
// the process has changed its working directory.
rio_dir* OpenCurrentDir();

// RemoveDirTree of a POSIX directory: the tree is walked through descriptors (openat without
// following links, unlinkat), so that a directory swapped for a link after it was listed is
// never entered. False, doing nothing, when `dir` is no POSIX directory.
bool RemovePosixDirTree(rio_dir& dir, bool keep_top);

// OpenSpecialDir kinds of a POSIX directory.
constexpr int kSpecialDirVarLib = 143;    // "/var/lib"
constexpr int kSpecialDirHome = 144;      // $HOME, which must be absolute
constexpr int kSpecialDirUserHome = 145;  // $HOME as well
constexpr int kSpecialDirTemp = 149;      // "/tmp"
constexpr int kSpecialDirLog = 156;       // "/var/log"

// "STME": sets the times of the named entry (milliseconds since 1970; the creation time is not
// used); a symbolic link is refused.
constexpr uint64_t kIoctlSetEntryTimes = MakeIoctlCode('S', 'T', 'M', 'E');
struct EntryTimesRequest : IoctlRequest {
    const char16_t* name;
    int64_t modification_time;
    int64_t creation_time;
    int64_t access_time;
};

// "CNEW": opens the named entry for the data of a restore without following a link in its place
// and without the chance to write anywhere else: a new file is created exclusively with mode
// 0644; an entry that exists is used only when it is a regular file, and is emptied once it is
// locked. The file is locked as a whole; on failure the directory's error says why, with the
// codes of Create.
constexpr uint64_t kIoctlCreateRestoredFile = MakeIoctlCode('C', 'N', 'E', 'W');
struct CreateRestoredFileRequest : IoctlRequest {
    const char16_t* name;
    rio_file* file;  // out: owned by the caller; null on failure
    bool existed;    // out: an entry of that name was there before
};

// "GSYP": the device that holds the directory (or its nearest existing ancestor); `path`
// receives the directory's own path text, valid while the directory object lives.
constexpr uint64_t kIoctlGetDevice = MakeIoctlCode('G', 'S', 'Y', 'P');
struct DeviceRequest : IoctlRequest {
    uint64_t unused[2];
    const char16_t* path;
    uint32_t major;
    uint32_t minor;
};

// "GFST": the upper-case name of the directory's file-system type ("EXT2", "TMPFS", empty when
// unknown), written in place from the first field after the code, with a zero unit.
constexpr uint64_t kIoctlGetFileSystemType = MakeIoctlCode('G', 'F', 'S', 'T');
struct FileSystemTypeRequest : IoctlRequest {
    char16_t name[32];
};

// "GSTA" of a directory: the status of the named entry, through a symbolic link (stat).
struct EntryStatusRequest : IoctlRequest {
    const char16_t* name;
    FileStatus status;
};

// "SYNC": writes the directory's entries to disk (fsync of the directory), so that a rename in
// it survives a crash.
constexpr uint64_t kIoctlSyncDir = MakeIoctlCode('S', 'Y', 'N', 'C');

// "OPCR": opens the named file for reading and writing, creating it with `mode` (less the umask)
// when it is missing. It never truncates, opens only a regular file (no symbolic link) and takes
// no lock, so that creating a missing file cannot destroy one that another process put there
// meanwhile.
// `file` receives the new file, owned by the caller; null on failure.
constexpr uint64_t kIoctlOpenOrCreate = MakeIoctlCode('O', 'P', 'C', 'R');
struct OpenOrCreateRequest : IoctlRequest {
    const char16_t* name;
    uint32_t mode;
    rio_file* file;
};

// "CNEX": creates the named file for reading and writing with `mode` (less the umask); fails
// with 0x40013 (exists) when any entry, a symbolic link included, holds the name. No lock is taken.
// So nobody can have opened the file before it was created, and only who may open a file of that
// mode can open it afterwards. `file` receives the new file, owned by the caller; null on failure.
constexpr uint64_t kIoctlCreateNewFile = MakeIoctlCode('C', 'N', 'E', 'X');
struct CreateNewFileRequest : IoctlRequest {
    const char16_t* name;
    uint32_t mode;
    rio_file* file;
};
