// The share browser's implementation: its holders, caches and locks, shared by the sources of
// the browser (interface and caches, host resolution, enumeration, mounting).
#pragma once

#include <pthread.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/unix/event.h"
#include "core/common/unix/mutex.h"
#include "core/common/unix/scoped_lock.h"
#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/smb_browser.h"

// The source that every error site of the browser names.
inline constexpr char kSmbBrowserSource[] = "core/linex/smb_supp/impl/smb_browser";

bool operator==(const SmbCredentials& a, const SmbCredentials& b);
inline bool operator!=(const SmbCredentials& a, const SmbCredentials& b) { return !(a == b); }

// The cache key of a name: the name upper-cased.
std::u16string MakeCacheKey(const std::u16string& name);

class SambaBrowserImpl : public LinuxEx::SambaBrowser {
public:
    struct HostInfo;

    struct ShareInfo : LinuxEx::BaseHolder {
        std::u16string description;
        std::string mount_path;  // empty until a mount directory was made
        HostInfo* host = nullptr;
        uint32_t mount_count = 0;
        bool mounted = false;
        // Reported by share enumeration or mounted through the browser, not only asked for.
        bool checked = false;

        struct CheckedSharesFilter {
            bool operator()(const ShareInfo& share) const { return share.checked; }
        };
    };
    using ShareMap = std::map<std::u16string, ShareInfo>;

    struct WorkgroupInfo;
    struct HostInfo : LinuxEx::BaseHolder {
        std::u16string description;
        std::u16string netbios_name;  // the helper's form of the name, where it differs
        std::string address;          // numeric, empty until resolved
        SmbCredentials credentials;
        bool credentials_changed = true;
        int32_t master_state = 0;  // 0 no master, 1 master, 2 master whose hosts were read
        int64_t last_share_listing = 0;
        ShareMap shares;
        HostInfo* source_master = nullptr;
        WorkgroupInfo* workgroup = nullptr;
        Common::Mutex lock;  // guards every field but name and workgroup's map entry
    };
    using HostMap = std::map<std::u16string, std::unique_ptr<HostInfo>>;

    struct WorkgroupInfo : LinuxEx::BaseHolder {
        HostMap hosts;
    };
    using WorkgroupMap = std::map<std::u16string, std::unique_ptr<WorkgroupInfo>>;

    SambaBrowserImpl() = default;
    ~SambaBrowserImpl() override;
    SambaBrowserImpl(const SambaBrowserImpl&) = delete;
    SambaBrowserImpl& operator=(const SambaBrowserImpl&) = delete;

    std::unique_ptr<Iterator> CreateHostIterator(LinuxEx::BaseHolder* workgroup,
                                                 Common::Error& error) override;
    std::unique_ptr<Iterator> CreateShareIterator(LinuxEx::BaseHolder* host,
                                                  Common::Error& error) override;
    std::unique_ptr<Iterator> CreateIteratorByHolder(LinuxEx::BaseHolder* holder,
                                                     Common::Error& error) override;
    LinuxEx::BaseHolder* FindShare(LinuxEx::BaseHolder* host, const std::u16string& share,
                                   Common::Error& error) override;
    LinuxEx::BaseHolder* ResolveHost(const std::u16string& host, Common::Error& error,
                                     LinuxEx::BaseHolder* workgroup,
                                     const SmbCredentials* credentials) override;
    Common::Error QueryShareMountPoint(LinuxEx::BaseHolder* share, std::u16string& path) override;
    Common::Error MountShare(LinuxEx::BaseHolder* host, const std::u16string& share,
                             std::u16string& path) override;
    Common::Error UmountShare(LinuxEx::BaseHolder* host, const std::u16string& share) override;
    Common::Error GetNameByHolder(LinuxEx::BaseHolder* holder, std::u16string& name) override;
    std::unique_ptr<Iterator> CreateWorkgroupIterator(Common::Error& error) override;
    void SetWorkgroupAddedCallback(WorkgroupAddedCallback callback, void* context) override;
    void SetPasswordCallback(PasswordCallback callback, void* context) override;
    bool GetDefaultCredentials(SmbCredentials& credentials) override;
    bool SetDefaultCredentials(const SmbCredentials& credentials) override;
    bool GetHostCredentials(LinuxEx::BaseHolder* host, SmbCredentials& credentials) override;
    bool SetHostCredentials(LinuxEx::BaseHolder* host, const SmbCredentials& credentials) override;
    bool GetHostDescription(LinuxEx::BaseHolder* host, std::u16string& description) override;
    bool GetShareDescription(LinuxEx::BaseHolder* share, std::u16string& description) override;
    LinuxEx::BaseHolder* FindCachedShare(LinuxEx::BaseHolder* host,
                                         const std::u16string& share) override;
    std::string GetShareMountPath(LinuxEx::BaseHolder* share) override;
    LinuxEx::BaseHolder* FindWorkgroup(const std::u16string& workgroup) override;
    LinuxEx::BaseHolder* GetHostWorkgroup(LinuxEx::BaseHolder* host) override;

    // The address text of a host name through ResolveHost (empty for a host that denied
    // access); false when no host came back.
    bool ResolveHostAddress(const char* host, std::string& address, Common::Error& error);

    // How every reported host enters the caches (names and address in UTF-8): the host of that
    // name in the workgroup, made when missing, with its address (or else its source master)
    // and master flag; it becomes the name's resolve cache entry.
    HostInfo* AddHostToCache(const std::string& workgroup, const std::string& host,
                             const std::u16string& cache_name, HostInfo* source_master,
                             const std::string* address, bool master);

    // Whether the host's user name is set (under its lock).
    static bool HostHasCredentials(HostInfo& host);

private:
    friend bool LinuxEx::detail::HasResolveCacheEntryForTesting(const std::u16string& key);
    friend void LinuxEx::detail::VisitCachesForTesting(
        const std::function<void(const std::u16string&, const LinuxEx::BaseHolder*)>& visit);

    struct ResolveEntry {
        HostInfo* host;  // null: a failed resolution
        int64_t stamp;
    };

    // The cache lock, then the host's: operations that run the helper for a host hold both, in
    // the order in which the output parsers take them.
    class HostOperationLock {
    public:
        HostOperationLock(SambaBrowserImpl& browser, HostInfo& host)
            : cache_(browser.cache_lock_), host_(host.lock) {}

    private:
        Common::ScopedLock<Common::Mutex> cache_;
        Common::ScopedLock<Common::Mutex> host_;
    };

    // Host resolution.
    bool ResolveHostIP(HostInfo* host, Common::Error& error, const SmbCredentials* credentials);
    HostInfo* LookupResolvedHost(const std::u16string& key);
    HostInfo* ResolveViaHelper(const std::string& first, const std::string* second);
    HostInfo* MakePlaceholderHost(const std::u16string& key);
    void StoreResolved(const std::u16string& key, HostInfo* host);

    // Enumeration.
    Common::Error StartMasterEnumeration();
    static void* MasterEnumerationThread(void* browser);
    void EnumerateMasters();
    Common::Error EnumerateHosts(WorkgroupInfo* workgroup);
    Common::Error EnumerateShares(HostInfo* host);

    // The credentials of the next attempt with the host (its lock held): its own, else the
    // default ones, which it then keeps; none when neither is set.
    SmbCredentials CredentialsForAttempt(HostInfo& host);
    // A refused attempt: the host's credentials go, their change noted.
    static void ForgetCredentials(HostInfo& host);
    // After access was denied: the password callback is asked, with the host's lock and the
    // cache lock released. Its
    // error, or 0x40014 when neither the host's nor the default credentials differ afterwards from
    // those `refused`, ends the attempts; success means another attempt.
    Common::Error AskPasswordAfterRefusal(HostInfo& host, const std::u16string& share,
                                          const SmbCredentials& refused,
                                          const Common::ErrorSite& site);
    Common::Error AskPassword(HostInfo& host, const std::u16string& share);

    // Mounting.
    void CheckStaleMount(ShareInfo& share);

    void CallWorkgroupAdded();

    WorkgroupMap workgroups_;
    std::map<std::u16string, ResolveEntry> resolve_cache_;
    std::vector<std::unique_ptr<HostInfo>> placeholders_;  // hosts of the resolve cache alone
    SmbCredentials default_credentials_;
    WorkgroupAddedCallback workgroup_added_ = nullptr;
    void* workgroup_added_context_ = nullptr;
    PasswordCallback password_callback_ = nullptr;
    void* password_context_ = nullptr;
    pthread_t master_thread_ = 0;
    bool master_thread_started_ = false;
    Common::Event masters_enumerated_{true, false};
    Common::Mutex thread_lock_;
    Common::Mutex workgroup_added_lock_;
    Common::Mutex password_lock_;
    Common::Mutex cache_lock_;
};

SambaBrowserImpl* GetSambaBrowserImpl();

// Mount directories and unmounting (the host's lock held).
Common::Error SmbMakeMountPoint(std::string& path);
Common::Error EnsureShareMountPointExists(const SambaBrowserImpl::ShareInfo& share);
bool UnmountShareIfMounted(SambaBrowserImpl::ShareInfo& share);
bool UnmountHostShares(SambaBrowserImpl::HostInfo& host);
void RemoveUnusedMountDirs(SambaBrowserImpl::HostInfo& host);

// The bytes of a narrow path, each widened to one UTF-16 unit.
std::u16string WidenPath(const std::string& path);
// The name the helper knows the host by: its NetBIOS name where one was recorded, else its
// cache name (UTF-8).
std::string HelperHostName(const SambaBrowserImpl::HostInfo& host);
