// The SMB share browser: the workgroups, hosts and shares of the local network as the SMB
// helper program reports them, kept in caches of holder objects that clients walk with
// iterators; host names resolved through NetBIOS; credentials per host; shares mounted into
// private directories under "/tmp".
//
// The browser is used by one client thread at a time: its operations take a host's lock and
// the cache lock in either order. Its own enumeration thread runs only while the client thread
// that started it waits. Holders stay valid for the browser's lifetime, which ends at exit.
//
// User names and passwords reach the helper on its command line (that is its interface), so
// other local users can read them in the process list while it runs; they never reach a log
// or an error text.
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"

struct SmbCredentials {
    std::u16string user;
    std::u16string password;
    // Credentials count as set when the user name is not empty.
    bool IsSet() const { return !user.empty(); }
};

namespace LinuxEx {

// A cached workgroup, host or share: an opaque handle that clients pass back to the browser.
class BaseHolder {
public:
    virtual ~BaseHolder() = default;
    std::u16string name;
};

// Operations that return an error answer success as an error with code 0.
class BaseBrowser {
public:
    // A cursor over holders, owned by the client.
    class Iterator {
    public:
        // The current holder; null at the end.
        virtual BaseHolder* Get() = 0;
        virtual void Next() = 0;
        virtual ~Iterator() = default;
    };

    // The hosts of a workgroup, once its masters' host lists were read.
    virtual std::unique_ptr<Iterator> CreateHostIterator(BaseHolder* workgroup,
                                                         Common::Error& error) = 0;
    // The shares that the host reported (its share list read at most five minutes ago).
    virtual std::unique_ptr<Iterator> CreateShareIterator(BaseHolder* host,
                                                          Common::Error& error) = 0;
    // An iterator over the container of `holder`, positioned at it.
    virtual std::unique_ptr<Iterator> CreateIteratorByHolder(BaseHolder* holder,
                                                             Common::Error& error) = 0;
    // The share of the host by name, made (unlisted) when it is not cached yet.
    virtual BaseHolder* FindShare(BaseHolder* host, const std::u16string& share,
                                  Common::Error& error) = 0;
    // The cached host of that name, else one found through the helper; null when none is.
    virtual BaseHolder* ResolveHost(const std::u16string& host, Common::Error& error,
                                    BaseHolder* workgroup, const SmbCredentials* credentials) = 0;
    // The share's mount directory (made when it has none); nothing is mounted.
    virtual Common::Error QueryShareMountPoint(BaseHolder* share, std::u16string& path) = 0;
    // Mounts the share (or counts one more use of its live mount) and gives its directory.
    virtual Common::Error MountShare(BaseHolder* host, const std::u16string& share,
                                     std::u16string& path) = 0;
    // Counts one use less; the last unmounts the share.
    virtual Common::Error UmountShare(BaseHolder* host, const std::u16string& share) = 0;
    virtual Common::Error GetNameByHolder(BaseHolder* holder, std::u16string& name) = 0;
    virtual ~BaseBrowser() = default;
};

class SambaBrowser : public BaseBrowser {
public:
    using WorkgroupAddedCallback = void (*)(void* context);
    // Asked for credentials when the helper reports access denied; `share` is empty while the
    // host's share list is read. It supplies credentials by storing them with
    // SetHostCredentials or SetDefaultCredentials; an error it writes ends the operation.
    using PasswordCallback = void (*)(Common::Error& error, BaseHolder* host,
                                      const std::u16string& share, void* context);

    // Every workgroup, once the master browsers were enumerated (once per process).
    virtual std::unique_ptr<Iterator> CreateWorkgroupIterator(Common::Error& error) = 0;
    virtual void SetWorkgroupAddedCallback(WorkgroupAddedCallback callback, void* context) = 0;
    virtual void SetPasswordCallback(PasswordCallback callback, void* context) = 0;
    virtual bool GetDefaultCredentials(SmbCredentials& credentials) = 0;
    // False for credentials without a user name.
    virtual bool SetDefaultCredentials(const SmbCredentials& credentials) = 0;
    virtual bool GetHostCredentials(BaseHolder* host, SmbCredentials& credentials) = 0;
    // Mounts made with the host's old credentials are unmounted unless the new ones differ
    // only in the letter case of the user's domain; false when that fails or when the user
    // name is empty.
    virtual bool SetHostCredentials(BaseHolder* host, const SmbCredentials& credentials) = 0;
    virtual bool GetHostDescription(BaseHolder* host, std::u16string& description) = 0;
    virtual bool GetShareDescription(BaseHolder* share, std::u16string& description) = 0;
    // The cached share of that name, or null; nothing is made.
    virtual BaseHolder* FindCachedShare(BaseHolder* host, const std::u16string& share) = 0;
    virtual std::string GetShareMountPath(BaseHolder* share) = 0;
    virtual BaseHolder* FindWorkgroup(const std::u16string& workgroup) = 0;
    virtual BaseHolder* GetHostWorkgroup(BaseHolder* host) = 0;
};

}  // namespace LinuxEx

// The process-wide browser, made on first use and destroyed at exit, when it unmounts its
// shares and removes its mount directories.
LinuxEx::SambaBrowser* GetSambaBrowser();
