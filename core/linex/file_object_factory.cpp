/*
 * Chooses a file's lock back end from the file system type and, for CIFS alone, from the path it
 * was opened by.
 */
#include <cstring>

#include "core/common/safe_assert.h"
#include "core/linex/file_object.h"
#include "core/linex/mount_dir.h"
#include "core/linex/posix_file_object.h"
#include "core/linex/windows_file_object_no_ranges.h"

namespace LinuxEx {

namespace {

constexpr long kCifsMagic = 0xFF534D42;

// In a directory made by CreateTempMountDir.
bool InOwnMountDir(const char* path) {
    // The length test comes before the index, so that index stays inside the string. The character
    // there must be the end or a slash, which refuses a longer sibling name with the same prefix.
    return std::strncmp(path, kTempMountDirPrefix, sizeof kTempMountDirPrefix - 1) == 0 &&
           std::strlen(path) >= kTempMountDirLength &&
           (path[kTempMountDirLength] == 0 || path[kTempMountDirLength] == '/');
}

}  // namespace

std::unique_ptr<FileObject> CreateFileObject(long fs_type, const char* path) {
    if (fs_type != kCifsMagic) return std::make_unique<PosixFileObject>();
    COMMON_SAFE_ASSERT(path[0] == '/', "core/linex/filelock", 890);
    if (InOwnMountDir(path)) return std::make_unique<WindowsFileObject>();
    return std::make_unique<WindowsFileObjectNoRanges>();
}

}  // namespace LinuxEx
