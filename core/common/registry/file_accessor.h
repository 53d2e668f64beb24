// Common::Registry::FileAccessor: how the registry reaches one registry file of a mounted
// directory, under the lock convention that the installed agent shares: byte 0 of the file,
// locked shared while it is read and exclusive while it is saved; the temporary file of a save,
// the file name followed by ".tmp", locked whole and exclusive while it is written.
//
// A saver moves a new file into place while others wait for the lock of the old one. Every open
// therefore checks, once it holds its lock, that the locked file is still the one at the name
// (device and inode), and opens again when it was replaced or removed meanwhile: two savers never
// hold the lock of different files, and no reader keeps reading a replaced file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/noncopyable.h"
#include "core/file/unix/posix_file.h"

class rio_dir;

namespace Common::Registry {

// The byte whose lock guards a registry file.
constexpr uint64_t kRegistryLockOffset = 0;
constexpr uint64_t kRegistryLockLength = 1;

class FileAccessor : private NonCopyable {
public:
    virtual ~FileAccessor() = default;
    // The file opened read-only and locked shared, waiting for a saver. A file system without
    // byte-range locks gives the file unlocked. A missing file fails with 0x40011.
    virtual Error OpenForRead(std::unique_ptr<ri_file>& file) = 0;
    // The file opened for reading and writing and locked exclusive, waiting for readers and
    // savers. A missing file is created empty (mode 0644 less the umask); an existing one is
    // never truncated.
    virtual Error OpenForUpdate(std::unique_ptr<rio_file>& file) = 0;
    // The temporary file, always a new one that only its owner can open (mode 0600), locked
    // whole and exclusive: one left behind is removed first, once its holder, if any, gives up
    // its lock. Call it with the lock of OpenForUpdate held.
    virtual Error CreateTemp(std::unique_ptr<rio_file>& file) = 0;
    // Removes the temporary file of a save that failed (a missing one is no failure).
    virtual Error RemoveTemp() = 0;
    // Renames the temporary file over the file and writes the directory to disk.
    virtual Error ReplaceWithTemp() = 0;
    // Removes the file while holding its exclusive lock. A missing file is no failure.
    virtual Error Remove() = 0;
    // The status of the file at the name, without a lock: 0x40011 when there is none, 0x4000E
    // where files cannot tell.
    virtual Error GetStatus(FileStatus& status) = 0;
};

// An accessor for the file `file_name` (a bare name) of the directory `dir`.
std::unique_ptr<FileAccessor> MakeFileAccessor(std::unique_ptr<rio_dir> dir,
                                               std::u16string file_name);

}  // namespace Common::Registry
