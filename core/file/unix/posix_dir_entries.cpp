// The entry operations of the POSIX directory: remove, rename, create and change entries.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

#include "core/common/safe_assert.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/file/unix/posix_error.h"

void posix_dir::Remove(const char16_t* name) {
    std::string path;
    if (!PathOfName(name, path)) {
        error = MakeFileError(kFileErrorDelete, COMMON_ERROR_SITE(kPosixSource, "Remove", 914));
        return;
    }
    if (unlink(path.c_str()) != 0)
        error = MakePosixError(kFileErrorDelete, 2262, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "Remove", 916));
}

void posix_dir::Rename(const char16_t* from, const char16_t* to) {
    std::string from_path, to_path;
    if (!PathOfName(from, from_path) || !PathOfName(to, to_path)) {
        error = MakeFileError(kFileErrorRename, COMMON_ERROR_SITE(kPosixSource, "Rename", 929));
        return;
    }
    if (rename(from_path.c_str(), to_path.c_str()) != 0)
        error = MakePosixError(kFileErrorRename, 2263, from_path.c_str(), to_path.c_str(),
                               COMMON_ERROR_SITE(kPosixSource, "Rename", 931));
}

void posix_dir::CreateDir(const char16_t* name, const AccessRights* rights) {
    std::string path;
    if (!PathOfName(name, path)) {
        error = MakeFileError(kFileErrorCreate, COMMON_ERROR_SITE(kPosixSource, "CreateDir", 942));
        return;
    }
    if (mkdir(path.c_str(), rights ? rights->mode : 0755) != 0)
        error = MakePosixError(kFileErrorCreate, 2217, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "CreateDir", 952));
}

void posix_dir::RemoveDir(const char16_t* name) {
    std::string path;
    if (!PathOfName(name, path)) {
        error = MakeFileError(kFileErrorDelete, COMMON_ERROR_SITE(kPosixSource, "RemoveDir", 963));
        return;
    }
    if (rmdir(path.c_str()) != 0)
        error = MakePosixError(kFileErrorDelete, 2262, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "RemoveDir", 965));
}

void posix_dir::SetAccessRights(const char16_t* name, const AccessRights* rights) {
    // A null record is the caller's error.
    if (rights == nullptr) {
        Common::SafeAssert("Access", kPosixSource, 1360);
        return;
    }
    SetUnixPermissions(name, rights->mode);
}

void posix_dir::SetUnixOwner(const char16_t* name, uint32_t uid, uint32_t gid) {
    std::string path;
    if (!PathOfName(name, path)) {
        error =
            MakeFileError(kFileErrorOpen, COMMON_ERROR_SITE(kPosixSource, "SetUnixOwner", 1325));
        return;
    }
    if (lchown(path.c_str(), uid, gid) != 0)
        error = MakePosixError(kFileErrorAccessDenied, 2201, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "SetUnixOwner", 1327));
}

void posix_dir::SetUnixPermissions(const char16_t* name, uint32_t mode) {
    std::string path;
    if (!PathOfName(name, path)) {
        error = MakeFileError(kFileErrorOpen,
                              COMMON_ERROR_SITE(kPosixSource, "SetUnixPermissions", 1341));
        return;
    }
    struct stat data;
    if (lstat(path.c_str(), &data) != 0) {
        error = MakePosixError(kFileErrorRead, 2257, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "SetUnixPermissions", 1347));
        return;
    }
    // chmod would change the link's target.
    if (S_ISLNK(data.st_mode)) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE(kPosixSource, "SetUnixPermissions", 1349));
        return;
    }
    if (chmod(path.c_str(), mode) != 0)
        error = MakePosixError(kFileErrorAccessDenied, 2201, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "SetUnixPermissions", 1351));
}

void posix_dir::CreateDeviceNode(const char16_t* name, uint32_t kind, uint32_t permissions,
                                 uint32_t major, uint32_t minor) {
    std::string path;
    if (!PathOfName(name, path)) {
        error = MakeFileError(kFileErrorCreate,
                              COMMON_ERROR_SITE(kPosixSource, "CreateDeviceNode", 1397));
        return;
    }
    static constexpr mode_t kTypes[] = {S_IFREG, S_IFCHR, S_IFBLK, S_IFIFO, S_IFSOCK};
    if (kind >= sizeof kTypes / sizeof kTypes[0]) {
        error = MakeFileError(kFileErrorCreate,
                              COMMON_ERROR_SITE(kPosixSource, "CreateDeviceNode", 1423));
        return;
    }
    if (mknod(path.c_str(), kTypes[kind] | (permissions & 0xFFF), makedev(major, minor)) != 0)
        error = MakePosixError(kFileErrorCreate, 2217, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "CreateDeviceNode", 1428));
}

void posix_dir::CreateHardLink(const char16_t* name, const char16_t* existing) {
    std::string path, existing_path;
    if (!PathOfName(name, path)) {
        error = MakeFileError(kFileErrorCreate,
                              COMMON_ERROR_SITE(kPosixSource, "CreateHardLink", 1441));
        return;
    }
    if (!PathOfName(existing, existing_path)) {
        error = MakeFileError(kFileErrorCreate,
                              COMMON_ERROR_SITE(kPosixSource, "CreateHardLink", 1448));
        return;
    }
    if (link(existing_path.c_str(), path.c_str()) != 0)
        error = MakePosixError(kFileErrorCreate, 2217, path.c_str(), existing_path.c_str(),
                               COMMON_ERROR_SITE(kPosixSource, "CreateHardLink", 1453));
}

void posix_dir::CreateSymLink(const char16_t* name, const char16_t* target) {
    std::string path;
    if (!PathOfName(name, path)) {
        error =
            MakeFileError(kFileErrorCreate, COMMON_ERROR_SITE(kPosixSource, "CreateSymLink", 1469));
        return;
    }
    // The target is stored as given: relative targets stay relative to the link.
    const std::string target_bytes = Common::FileNameToSystem(target);
    if (symlink(target_bytes.c_str(), path.c_str()) != 0)
        error = MakePosixError(kFileErrorCreate, 2217, path.c_str(), target_bytes.c_str(),
                               COMMON_ERROR_SITE(kPosixSource, "CreateSymLink", 1475));
}
