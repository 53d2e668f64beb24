#include <cstring>

#include "core/common/safe_assert.h"
#include "core/linex/file_object.h"
#include "core/linex/posix_file_object.h"
#include "core/linex/windows_file_object_no_ranges.h"

namespace LinuxEx {

namespace {

constexpr long kCifsMagic = 0xFF534D42;
// Directories made by CreateTempMountDir: "/tmp/.mnt_net_" and six characters.
constexpr char kMountDirPrefix[] = "/tmp/.mnt_net_";
constexpr size_t kMountDirLength = 20;

bool InOwnMountDir(const char* path) {
    return std::strncmp(path, kMountDirPrefix, sizeof kMountDirPrefix - 1) == 0 &&
           std::strlen(path) >= kMountDirLength &&
           (path[kMountDirLength] == 0 || path[kMountDirLength] == '/');
}

}  // namespace

std::unique_ptr<FileObject> CreateFileObject(long fs_type, const char* path) {
    if (fs_type != kCifsMagic) return std::make_unique<PosixFileObject>();
    COMMON_SAFE_ASSERT(path[0] == '/', "core/linex/filelock", 890);
    if (InOwnMountDir(path)) return std::make_unique<WindowsFileObject>();
    return std::make_unique<WindowsFileObjectNoRanges>();
}

}  // namespace LinuxEx
