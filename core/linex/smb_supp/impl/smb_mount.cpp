/*
 * Mounts shares on local directories through the helper and takes them down again, with the state
 * kept in each host's ShareInfo records. MountShare joins a live mount if there is one; otherwise
 * it resolves the host, prepares a directory and runs the helper, once more after each password
 * prompt that succeeds. UmountShare counts users down and detaches with the last one. It leaves
 * mount_path in place, so the next mount reuses the directory unless RemoveUnusedMountDirs has
 * cleared it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/common/unix/scoped_lock.h"
#include "core/include/file/file.h"
#include "core/linex/mount_dir.h"
#include "core/linex/smb_supp/impl/smb_browser_impl.h"
#include "core/linex/smb_supp/impl/vsamba_errors.h"
#include "core/linex/smb_supp/impl/vsamba_runner.h"
#include "enterprise/common/strings/utf8.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;
using ShareInfo = SambaBrowserImpl::ShareInfo;
using Lock = Common::ScopedLock<Common::Mutex>;

constexpr unsigned kUnmountFlags = LinuxEx::kUnmountForce | LinuxEx::kUnmountRetryBusy;

std::string Utf8(const std::u16string& text) { return Common::MakeUtf8String(text.c_str()); }

bool Unmount(const std::string& path) {
    return LinuxEx::GetSmbMountOperations().unmount(path, kUnmountFlags);
}

}  // namespace

Common::Error SmbMakeMountPoint(std::string& path) {
    if (LinuxEx::CreateTempMountDir(path)) return Common::Error();
    // Saved first, since building the error may overwrite errno.
    const int error_number = errno;
    Common::Error error = MakeFileError(
        kFileErrorOpen, COMMON_ERROR_SITE(kSmbBrowserSource, "SmbMakeMountPoint", 1630));
    error.AddPosixError(error_number);
    return error;
}

Common::Error EnsureShareMountPointExists(const ShareInfo& share) {
    if (share.mount_path.empty()) {
        return MakeFileError(
            kFileErrorOpen,
            COMMON_ERROR_SITE(kSmbBrowserSource, "EnsureShareMountPointExists", 1651));
    }
    if (LinuxEx::CreateDirIfMissing(share.mount_path)) return Common::Error();
    const int error_number = errno;
    Common::Error error =
        MakeFileError(kFileErrorCreate,
                      COMMON_ERROR_SITE(kSmbBrowserSource, "EnsureShareMountPointExists", 1658));
    error.AddPosixError(error_number);
    return error;
}

// Takes no lock; UnmountHostShares calls it with the host's lock held. If the unmount fails, path
// and flag stay as they were, so the call can be repeated.
bool UnmountShareIfMounted(ShareInfo& share) {
    if (!share.mounted) return true;
    const std::string path = share.mount_path;
    if (!Unmount(path)) return false;
    if (!path.empty()) rmdir(path.c_str());
    share.mounted = false;
    share.mount_path.clear();
    return true;
}

bool UnmountHostShares(HostInfo& host) {
    Lock held(host.lock);
    bool all = true;
    for (auto& [key, share] : host.shares) {
        // The call stands left of &&, so one failure does not keep the remaining shares from being
        // unmounted.
        if (share.mounted) all = UnmountShareIfMounted(share) && all;
    }
    return all;
}

// rmdir removes only empty directories, so files in a leftover one survive; the path is forgotten
// in either case.
void RemoveUnusedMountDirs(HostInfo& host) {
    Lock held(host.lock);
    for (auto& [key, share] : host.shares) {
        if (share.mounted || share.mount_path.empty()) continue;
        rmdir(share.mount_path.c_str());
        share.mount_path.clear();
    }
}

// Reserves a directory ahead of the mount: MountShare later finds it in mount_path and mounts on
// that same path.
Common::Error SambaBrowserImpl::QueryShareMountPoint(LinuxEx::BaseHolder* holder,
                                                     std::u16string& path) {
    auto* share = dynamic_cast<ShareInfo*>(holder);
    if (share == nullptr) {
        return MakeFileError(kFileErrorOpen,
                             COMMON_ERROR_SITE(kSmbBrowserSource, "QueryShareMountPoint", 1712));
    }
    Lock held(share->host->lock);
    if (share->mount_path.empty()) {
        Common::Error error = SmbMakeMountPoint(share->mount_path);
        if (error.Failed()) return error;
    }
    path = WidenPath(share->mount_path);
    return Common::Error();
}

// Only EHOSTDOWN counts as stale; other stat failures leave the mount as it is. errno is read only
// after stat has failed.
void SambaBrowserImpl::CheckStaleMount(ShareInfo& share) {
    struct stat st;
    if (LinuxEx::GetSmbMountOperations().stat(share.mount_path.c_str(), &st) == 0 ||
        errno != EHOSTDOWN)
        return;
    // The host went away under the mount: detach it and resolve the host anew.
    static_cast<void>(Unmount(share.mount_path));
    share.mounted = false;
    // With the address cleared, ResolveHostIP cannot return early and asks the helper again.
    share.host->address.clear();
}

Common::Error SambaBrowserImpl::MountShare(LinuxEx::BaseHolder* holder, const std::u16string& name,
                                           std::u16string& path) {
    const Common::ErrorSite site = COMMON_ERROR_SITE(kSmbBrowserSource, "MountShare", 1930);
    auto* host = dynamic_cast<HostInfo*>(holder);
    if (host == nullptr || name.empty())
        return MakeMountShareError(site, name, MakeFileError(kFileErrorOpen, site));
    HostOperationLock held(*this, *host);
    const std::u16string key = MakeCacheKey(name);
    const auto found = host->shares.find(key);
    // Points into the map. The only insertion in this method happens when this is null, so it does
    // not disturb the pointer.
    ShareInfo* known = found == host->shares.end() ? nullptr : &found->second;
    if (known != nullptr && known->mounted) {
        CheckStaleMount(*known);
        if (known->mounted) {
            path = WidenPath(known->mount_path);
            ++known->mount_count;
            return Common::Error();
        }
    }
    Common::Error error;
    if (!ResolveHostIP(host, error, nullptr)) return MakeMountShareError(site, name, error);

    std::string dir;
    if (known != nullptr) {
        if (known->mount_path.empty()) error = SmbMakeMountPoint(known->mount_path);
        if (!error.Failed()) error = EnsureShareMountPointExists(*known);
        dir = known->mount_path;
    } else {
        error = SmbMakeMountPoint(dir);
    }
    if (error.Failed()) return MakeMountShareError(site, name, error);

    // The stored spelling of a known share wins over the caller's.
    const std::u16string share_name = known != nullptr ? known->name : name;
    const std::vector<std::string> arguments = {"mount", host->address, HelperHostName(*host),
                                                Utf8(share_name), dir};
    for (;;) {
        // Read anew on each pass, because the loop repeats only after AskPasswordAfterRefusal has
        // succeeded.
        const SmbCredentials credentials = CredentialsForAttempt(*host);
        std::vector<std::string> command = arguments;
        if (credentials.IsSet()) {
            command.push_back(Utf8(credentials.user));
            command.push_back(Utf8(credentials.password));
        }
        const int status = RunVsambaAndWait(command, nullptr, nullptr);
        if (status == 0) {
            // A record for a new share is made only after the helper succeeds, so a failed mount
            // leaves no entry behind.
            ShareInfo& share = known != nullptr ? *known : host->shares[key];
            if (known == nullptr) {
                share.name = name;
                share.host = host;
            }
            share.mounted = true;
            share.mount_path = dir;
            ++share.mount_count;
            share.checked = true;
            path = WidenPath(dir);
            return Common::Error();
        }
        // These two say nothing about the credentials, which therefore stay; after any other
        // failure they are forgotten.
        if (status == kVsambaHostDown || status == kVsambaOutOfMemory) {
            error = GetMountStatusError(status);
        } else {
            ForgetCredentials(*host);
            if (status == kVsambaAccessDenied) {
                error = AskPasswordAfterRefusal(*host, share_name, credentials, site);
                if (!error.Failed()) continue;
            } else {
                error = GetMountStatusError(status);
            }
        }
        // No record remembers a new share's directory, so it must go now; a known share keeps its
        // directory for the next try.
        if (known == nullptr) rmdir(dir.c_str());
        return MakeMountShareError(site, name, error);
    }
}

// After three mounts the count runs 3, 2, 1, and the third call detaches. Until then success means
// only that one user fewer is counted.
Common::Error SambaBrowserImpl::UmountShare(LinuxEx::BaseHolder* holder,
                                            const std::u16string& name) {
    const Common::ErrorSite site = COMMON_ERROR_SITE(kSmbBrowserSource, "UmountShare", 2032);
    auto* host = dynamic_cast<HostInfo*>(holder);
    if (host == nullptr || name.empty()) return MakeFileError(kFileErrorNotFound, site);
    Lock held(host->lock);
    const auto found = host->shares.find(MakeCacheKey(name));
    if (found == host->shares.end()) return MakeFileError(kFileErrorNotFound, site);
    ShareInfo& share = found->second;
    if (share.mount_count >= 2) {
        --share.mount_count;
        return Common::Error();
    }
    // Zeroed even if the unmount then fails: MountShare finds the share still mounted and counts
    // from 1 again.
    share.mount_count = 0;
    if (!share.mounted) return Common::Error();
    // A mount that stays must stay known, or a later mount would go over it.
    if (!Unmount(share.mount_path)) return MakeFileError(kFileErrorNotFound, site);
    share.mounted = false;
    return Common::Error();
}
