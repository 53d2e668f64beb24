#include "linux_install/driver/resource_copies.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "linux_install/driver/services/fresh_file.h"

namespace {

struct PrivateDir {
    std::string home;
    std::string name;  // in the home directory
    int home_fd;
    int fd;
    int copies;
};

struct Copy {
    std::string path;
    std::string name;
    PrivateDir* dir;
    int fd;
    bool loaded;
};

// Never destroyed: descriptors handed to the loader must outlive every static destructor.
std::vector<std::unique_ptr<PrivateDir>>& Dirs() {
    static auto* dirs = new std::vector<std::unique_ptr<PrivateDir>>;
    return *dirs;
}

std::vector<Copy>& Copies() {
    static auto* copies = new std::vector<Copy>;
    return *copies;
}

bool IsOwnPrivateDir(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & 0777) == 0700;
}

// The private directory below `home`, made when there is none; null with errno.
PrivateDir* OpenPrivateDir(const std::string& home) {
    for (const auto& dir : Dirs())
        if (dir->home == home) return dir.get();
    const int home_fd = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home_fd == -1) return nullptr;
    std::string made = home + "/.mvsetup-XXXXXX";
    if (mkdtemp(made.data()) == nullptr) {
        const int saved = errno;
        close(home_fd);
        errno = saved;
        return nullptr;
    }
    const std::string name = made.substr(made.rfind('/') + 1);
    // The owner of the home directory may have put something else under the new name meanwhile:
    // only a directory of root's with mode 0700 is taken.
    const int fd = openat(home_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd == -1 || !IsOwnPrivateDir(fd)) {
        if (fd != -1) close(fd);
        close(home_fd);
        errno = EEXIST;
        return nullptr;
    }
    Dirs().push_back(std::make_unique<PrivateDir>(PrivateDir{home, name, home_fd, fd, 0}));
    return Dirs().back().get();
}

// Removes the directory when it is still the one under its name in the home directory.
void ClosePrivateDir(PrivateDir* dir) {
    struct stat made;
    struct stat named;
    if (fstat(dir->fd, &made) == 0 &&
        fstatat(dir->home_fd, dir->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        made.st_dev == named.st_dev && made.st_ino == named.st_ino)
        unlinkat(dir->home_fd, dir->name.c_str(), AT_REMOVEDIR);
    close(dir->fd);
    close(dir->home_fd);
    auto& dirs = Dirs();
    for (auto i = dirs.begin(); i != dirs.end(); ++i) {
        if (i->get() == dir) {
            dirs.erase(i);
            return;
        }
    }
}

Copy* FindCopy(const std::string& path) {
    for (Copy& copy : Copies())
        if (copy.path == path) return &copy;
    return nullptr;
}

}  // namespace

int CreateHomeCopy(const std::string& home, const std::string& name, std::string& path) {
    // A second copy under the same name replaces the first.
    for (const Copy& copy : Copies()) {
        if (copy.dir->home == home && copy.name == name) {
            RemoveResourceCopy(std::string(copy.path));
            break;
        }
    }
    PrivateDir* dir = OpenPrivateDir(home);
    if (dir == nullptr) return -1;
    const int fd = CreateFreshFileAt(dir->fd, name);
    if (fd == -1) {
        const int saved = errno;
        if (dir->copies == 0) ClosePrivateDir(dir);
        errno = saved;
        return -1;
    }
    ++dir->copies;
    path = home + "/" + dir->name + "/" + name;
    Copies().push_back(Copy{path, name, dir, fd, false});
    return fd;
}

std::string LoadablePath(const std::string& path) {
    Copy* copy = FindCopy(path);
    if (copy == nullptr) return path;
    copy->loaded = true;
    return DescriptorPath(copy->fd);
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void RemoveResourceCopy(const std::string& path) {
    auto& copies = Copies();
    for (auto i = copies.begin(); i != copies.end(); ++i) {
        if (i->path != path) continue;
        PrivateDir* dir = i->dir;
        unlinkat(dir->fd, i->name.c_str(), 0);
        if (!i->loaded) close(i->fd);
        copies.erase(i);
        if (--dir->copies == 0) ClosePrivateDir(dir);
        return;
    }
    unlink(path.c_str());
}
