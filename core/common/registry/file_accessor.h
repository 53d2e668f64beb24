// Common::Registry::FileAccessor: how the registry reaches one registry file of a mounted
// directory, under the lock convention that the installed agent shares: byte 0 of the file,
// locked shared while it is read and exclusive while it is saved.
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/noncopyable.h"

class ri_file;
class rio_dir;

namespace Common::Registry {

class FileAccessor : private NonCopyable {
public:
    virtual ~FileAccessor() = default;
    // The file opened read-only and locked shared (waiting for a saver). A file system without
    // byte-range locks gives the file unlocked. A missing file fails with 0x40011.
    virtual Error OpenForRead(std::unique_ptr<ri_file>& file) = 0;
};

// An accessor for the file `file_name` (a bare name) of the directory `dir`.
std::unique_ptr<FileAccessor> MakeFileAccessor(std::unique_ptr<rio_dir> dir,
                                               std::u16string file_name);

}  // namespace Common::Registry
