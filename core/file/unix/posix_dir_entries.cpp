// The entry operations of the POSIX directory: remove, rename, create and change entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/common/safe_assert.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/file/unix/posix_error.h"

namespace {

// fchmod refuses a descriptor opened with O_PATH; its /proc link reaches the same entry.
int ChangeModeOfDescriptor(int fd, uint32_t mode) {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return chmod(link, mode);
}

// One directory of a tree being removed, held open while its subdirectories are dealt with.
struct TreeLevel {
    DIR* stream;
    std::string name;                  // in the level above; empty for the top
    std::vector<std::string> subdirs;  // still to be entered, the last one first
};

// Takes over `fd`: lists the directory, removes its other entries at once (in the reverse of
// the listing order) and stacks it with its subdirectories. False when it cannot be listed.
bool EnterTreeLevel(int fd, std::string name, std::vector<TreeLevel>& levels) {
    DIR* stream = fdopendir(fd);
    if (stream == nullptr) {
        close(fd);
        return false;
    }
    std::vector<std::string> others;
    TreeLevel level{stream, std::move(name), {}};
    while (const dirent* entry = readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat data;
        if (fstatat(fd, entry->d_name, &data, AT_SYMLINK_NOFOLLOW) != 0) continue;
        (S_ISDIR(data.st_mode) ? level.subdirs : others).push_back(entry->d_name);
    }
    for (auto other = others.rbegin(); other != others.rend(); ++other)
        unlinkat(fd, other->c_str(), 0);
    levels.push_back(std::move(level));
    return true;
}

}  // namespace

bool RemovePosixDirTree(rio_dir& dir, bool keep_top) {
    auto* posix = dynamic_cast<posix_dir*>(&dir);
    if (posix == nullptr) return false;
    posix->RemoveTree(keep_top);
    return true;
}

void posix_dir::RemoveTree(bool keep_top) {
    // Each directory below the top is entered from the descriptor of its parent and never
    // through a link: one swapped for a link after the listing leads nowhere else.
    std::vector<TreeLevel> levels;
    const int top = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top >= 0) EnterTreeLevel(top, std::string(), levels);
    while (!levels.empty()) {
        TreeLevel& level = levels.back();
        const int parent = dirfd(level.stream);
        if (level.subdirs.empty()) {
            const std::string name = std::move(level.name);
            closedir(level.stream);
            levels.pop_back();
            if (!levels.empty()) unlinkat(dirfd(levels.back().stream), name.c_str(), AT_REMOVEDIR);
            continue;
        }
        std::string name = std::move(level.subdirs.back());
        level.subdirs.pop_back();
        // What cannot be entered stays, and so do the directories above it.
        const int fd =
            openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) EnterTreeLevel(fd, std::move(name), levels);
    }
    if (!keep_top) RemoveDir(u".");
}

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
    // Checked and changed through one descriptor of the entry itself: a link put in its place
    // between a check and a chmod by path would hand the mode to the link's target.
    const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat data;
    if (fd < 0 || fstat(fd, &data) != 0) {
        error = MakePosixError(kFileErrorRead, 2257, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "SetUnixPermissions", 1347));
    } else if (S_ISLNK(data.st_mode)) {
        error = MakeFileError(kFileErrorNotSupported,
                              COMMON_ERROR_SITE(kPosixSource, "SetUnixPermissions", 1349));
    } else if (ChangeModeOfDescriptor(fd, mode) != 0) {
        error = MakePosixError(kFileErrorAccessDenied, 2201, path.c_str(), nullptr,
                               COMMON_ERROR_SITE(kPosixSource, "SetUnixPermissions", 1351));
    }
    // Closing a descriptor opened with O_PATH drops none of the process's locks on the file.
    if (fd >= 0) close(fd);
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
