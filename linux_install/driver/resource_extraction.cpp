/*
 * Copies a member of the resource archive to disk and, for a library, can load it from there at
 * once. ExtractResource opens the member first, then builds a CopyTarget, which creates the file
 * and gives access to its descriptor; the bytes, the mode and the dynamic loader all go through
 * that descriptor and not through the path. Relative targets are handed to the home copies, which
 * keep their own descriptors, while for an absolute target CopyTarget owns the file and its parent
 * directory itself.
 */
#include "linux_install/driver/resource_extraction.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/common/messages.h"
#include "core/common/resource/resource_file.h"
#include "core/common/safe_assert.h"
#include "enterprise/common/strings/placeholders.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/driver/resource_copies.h"
#include "linux_install/driver/services/fresh_file.h"
#include "linux_install/engine/installer_log.h"

namespace {

constexpr char kSource[] = "linux_install/driver/resource_extraction";
constexpr uint32_t kFailedToOpenFile = 444;

[[noreturn]] void ExitForMissingMember(const char* name) {
    Common::SafeAssert("resource.get()", kSource, __LINE__);
    const std::u16string text = Common::FormatPlaceholdersW(
        Common::GetMessageText(kFailedToOpenFile), {u"ZipData", Common::U16StringFromUtf8(name)});
    fprintf(stderr, "%s", Common::MakeUtf8String(text.c_str()).c_str());
    fprintf(stderr, "\n%s\n", name);
    exit(-1);
}

// The file that a copy is written to: a copy below the home directory, or a file made anew at
// an absolute path. The creation's failure leaves fd() at -1 with errno set.
class CopyTarget {
public:
    explicit CopyTarget(const std::string& target) : home_(target.empty() || target[0] != '/') {
        if (home_) {
            fd_ = CreateHomeCopy(GetHomeDirectory(), target, path_);
            // CreateHomeCopy sets path_ only on success, so the failure log gets this composed
            // path, which lacks the private directory.
            if (fd_ == -1) path_ = GetHomeDirectory() + "/" + target;
            return;
        }
        path_ = target;
        // Splits at the last slash: "/a/b.key" gives parent "/a" and entry "b.key". In "/b.key"
        // the slash is at 0 and substr would give an empty parent, so "/" stands in.
        const size_t slash = target.rfind('/');
        entry_ = target.substr(slash + 1);
        const std::string parent = slash == 0 ? "/" : target.substr(0, slash);
        dir_fd_ = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd_ != -1) fd_ = CreateFreshFileAt(dir_fd_, entry_);
    }
    ~CopyTarget() {
        // A home copy's descriptor belongs to resource_copies, so closing it here would pull it
        // from under LoadablePath.
        if (!home_ && fd_ != -1 && !loaded_) close(fd_);
        if (dir_fd_ != -1) close(dir_fd_);
    }
    CopyTarget(const CopyTarget&) = delete;
    CopyTarget& operator=(const CopyTarget&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // The loader opens the file through its descriptor, which then stays open (see
    // LoadablePath).
    std::string Loadable() {
        if (home_) return LoadablePath(path_);
        loaded_ = true;
        return DescriptorPath(fd_);
    }

    void Remove() {
        if (home_)
            RemoveResourceCopy(path_);
        else
            unlinkat(dir_fd_, entry_.c_str(), 0);
    }

private:
    const bool home_;
    std::string path_;
    std::string entry_;  // the name in dir_fd_ of an absolute target
    int dir_fd_ = -1;
    int fd_ = -1;
    bool loaded_ = false;
};

}  // namespace

std::string GetHomeDirectory() {
    const char* home = getenv("HOME");
    return home != nullptr ? home : "/var/tmp";
}

std::string ExtractResource(const char* name, const char* target, bool load) {
    if (name == nullptr) {
        Common::SafeAssert("name", kSource, __LINE__);
        return std::string();
    }
    const std::string target_name = target != nullptr ? target : name;
    // Opened before the target, so a missing member ends the process without having created or
    // replaced a file.
    const std::unique_ptr<si_file> member(Common::OpenResourceFile(name));
    if (!member) ExitForMissingMember(name);

    CopyTarget copy(target_name);
    if (copy.fd() == -1) {
        InstallerLog::Error("Cannot create %s: %s", copy.path().c_str(), strerror(errno));
        return std::string();
    }
    const Common::Error error = CopyToDescriptor(*member, copy.fd(), copy.path());
    if (error.Failed()) {
        // A cut library or key would pass for a whole one.
        copy.Remove();
        InstallerLog::Error("Cannot copy %s to %s: %s", name, copy.path().c_str(),
                            ErrorToString(error).c_str());
        return std::string();
    }
    // Matches anywhere in the name, so "libgcc_s.so.1" counts as a library too.
    if (strstr(name, ".so") != nullptr) {
        if (load) {
            // The handle is dropped, so nothing here unloads the library. Loadable has to run
            // before Remove: it marks the copy as loaded, and Remove would otherwise close a home
            // copy's descriptor. The mapping outlives the deleted name, and the returned path then
            // names no file.
            if (dlopen(copy.Loadable().c_str(), RTLD_LAZY) == nullptr)
                InstallerLog::Error("dlopen error: %s.", dlerror());
            copy.Remove();
        }
    } else {
        // fchmod sets the exact mode, whatever the umask was at creation.
        fchmod(copy.fd(), strstr(name, ".txt") != nullptr ? 0644 : 0755);
    }
    return copy.path();
}
