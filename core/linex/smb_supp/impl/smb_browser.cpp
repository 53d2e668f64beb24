/*
 * Keeps the cache of workgroups, hosts and shares and gives callers iterators, names and
 * credentials from it. Callers hold BaseHolder pointers; the methods find the real type with
 * dynamic_cast, so null and a holder of the wrong type take the same failure path. AddHostToCache
 * files a host under its workgroup and in resolve_cache_, and the iterators then walk the live
 * maps. cache_lock_ is for the workgroup and host maps and resolve_cache_, a host's own lock for
 * its shares and credentials; where AddHostToCache and VisitCachesForTesting need both, they take
 * cache_lock_ first.
 */
#include "core/linex/smb_supp/smb_browser.h"

#include "core/common/unix/scoped_lock.h"
#include "core/include/file/file.h"
#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "core/linex/smb_supp/impl/smb_browser_impl.h"
#include "enterprise/common/strings/upper_case.h"
#include "enterprise/common/strings/utf8.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;
using ShareInfo = SambaBrowserImpl::ShareInfo;
using WorkgroupInfo = SambaBrowserImpl::WorkgroupInfo;
using Lock = Common::ScopedLock<Common::Mutex>;

// Holds a lock that may be absent.
class OptionalLock {
public:
    explicit OptionalLock(Common::Mutex* lock) : lock_(lock) {
        if (lock_) lock_->Lock();
    }
    ~OptionalLock() {
        if (lock_) lock_->Unlock();
    }
    // A copy would unlock the same mutex a second time.
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    Common::Mutex* lock_;
};

struct NoFilter {
    template <typename Holder>
    bool operator()(const Holder&) const {
        return true;
    }
};

// Workgroups and hosts sit in their maps behind unique_ptr, shares by value. This pair of
// overloads lets one iterator class serve both; for a unique_ptr the compiler prefers this one as
// the more specialised.
template <typename Holder>
Holder& Deref(std::unique_ptr<Holder>& holder) {
    return *holder;
}
template <typename Holder>
Holder& Deref(Holder& holder) {
    return holder;
}

// The holders of a map from a position on, those that the filter passes; every step under the
// lock that guards the map.
template <typename Map, typename Filter>
class FilteredMapIterator : public LinuxEx::BaseBrowser::Iterator {
public:
    FilteredMapIterator(typename Map::iterator position, typename Map::iterator end,
                        Common::Mutex* lock)
        : current_(position), end_(end), lock_(lock) {
        // The methods that create iterators already hold this lock, so the mutex must let one
        // thread lock it twice.
        OptionalLock held(lock_);
        SkipFiltered();
    }

    // Null marks the end. The pointer is used after the lock is released, so it is good only as
    // long as the map keeps the entry.
    LinuxEx::BaseHolder* Get() override {
        OptionalLock held(lock_);
        return current_ == end_ ? nullptr : &Deref(current_->second);
    }

    void Next() override {
        OptionalLock held(lock_);
        if (current_ == end_) return;
        ++current_;
        SkipFiltered();
    }

private:
    // Keeps the rule that current_ is at the end or on a holder that the filter passes. It relies
    // on the caller holding the lock. The filter is asked only on arrival: Get does not ask again
    // if the holder changes later.
    void SkipFiltered() {
        while (current_ != end_ && !Filter()(Deref(current_->second))) ++current_;
    }

    typename Map::iterator current_;
    typename Map::iterator end_;
    Common::Mutex* lock_;
};

template <typename Map>
class MapIterator : public FilteredMapIterator<Map, NoFilter> {
public:
    using FilteredMapIterator<Map, NoFilter>::FilteredMapIterator;
};

// The caller holds `lock` while it works out `position`, so the map cannot change before the
// iterator is made. A position at the end gives an iterator whose first Get is null.
template <typename Map>
std::unique_ptr<LinuxEx::BaseBrowser::Iterator> IterateFrom(Map& map,
                                                            typename Map::iterator position,
                                                            Common::Mutex& lock) {
    return std::make_unique<MapIterator<Map>>(position, map.end(), &lock);
}

std::u16string FromUtf8(const std::string& text) {
    std::u16string wide;
    static_cast<void>(Common::Utf8ToUtf16(wide, text.data(), text.size()));
    return wide;
}

// User names that differ only in the letter case of their domain (the text before the last
// backslash) name the same account.
bool SameAccount(const std::u16string& a, const std::u16string& b) {
    // For "corp\ann" and "CORP\ann" the backslash is at 4 in both: the domains give the same key
    // "CORP", and the rest is compared exactly from the backslash on. "CORP\Ann" is therefore
    // another account, and names without a backslash must match exactly.
    if (a.size() != b.size()) return false;
    const size_t slash = a.rfind(u'\\');
    if (slash == std::u16string::npos || b.rfind(u'\\') != slash) return a == b;
    return MakeCacheKey(a.substr(0, slash)) == MakeCacheKey(b.substr(0, slash)) &&
           a.compare(slash, std::u16string::npos, b, slash, std::u16string::npos) == 0;
}

// The process's browser: made on first use, destroyed at exit before the objects that were
// ready before it.
struct BrowserHolder {
    Common::Mutex lock;
    std::unique_ptr<SambaBrowserImpl> browser;
};

BrowserHolder& Holder() {
    static BrowserHolder holder;
    return holder;
}

}  // namespace

bool operator==(const SmbCredentials& a, const SmbCredentials& b) {
    return a.user == b.user && a.password == b.password;
}

// Makes the key for the workgroup, host, share and resolve maps, so that "Data" and "DATA" meet in
// one entry. A lookup with a raw name would miss entries stored under their upper-case form.
std::u16string MakeCacheKey(const std::u16string& name) {
    std::u16string key = name;
    static_cast<void>(Common::ToUpperCase(key));
    return key;
}

// Turns each byte into one code unit without decoding UTF-8, so the length stays the same. The
// step through unsigned char matters where char is signed: byte 0xC3 becomes 0x00C3, not 0xFFC3.
std::u16string WidenPath(const std::string& path) {
    std::u16string wide;
    for (const char c : path) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}

// Prefers the NetBIOS name and falls back to the cache name when there is none.
std::string HelperHostName(const HostInfo& host) {
    return Common::MakeUtf8String(host.netbios_name.empty() ? host.name.c_str()
                                                            : host.netbios_name.c_str());
}

// The lock makes sure that two first callers get the same browser. The plain pointer stays owned
// by the holder and ends with it, or with ResetSambaBrowserForTesting.
SambaBrowserImpl* GetSambaBrowserImpl() {
    BrowserHolder& holder = Holder();
    Lock held(holder.lock);
    if (!holder.browser) holder.browser = std::make_unique<SambaBrowserImpl>();
    return holder.browser.get();
}

LinuxEx::SambaBrowser* GetSambaBrowser() { return GetSambaBrowserImpl(); }

void LinuxEx::detail::ResetSambaBrowserForTesting() {
    // Declared outside the block so that the browser is destroyed after the holder's lock is
    // released. Its destructor joins a thread, which would wait forever if that thread asked for
    // the browser under a lock held here.
    std::unique_ptr<SambaBrowserImpl> old;
    {
        BrowserHolder& holder = Holder();
        Lock held(holder.lock);
        old = std::move(holder.browser);
    }
}

bool LinuxEx::detail::HasResolveCacheEntryForTesting(const std::u16string& key) {
    SambaBrowserImpl* browser = GetSambaBrowserImpl();
    Lock held(browser->cache_lock_);
    // The lookup runs first so that the count shows the cache as a lookup leaves it.
    static_cast<void>(browser->LookupResolvedHost(key));
    return browser->resolve_cache_.count(key) != 0;
}

// Visits hosts by way of their workgroup and again by way of resolve_cache_, so a host can come up
// twice. The callback runs with cache_lock_ held, and for shares with the host's lock too.
void LinuxEx::detail::VisitCachesForTesting(
    const std::function<void(const std::u16string&, const LinuxEx::BaseHolder*)>& visit) {
    SambaBrowserImpl* browser = GetSambaBrowserImpl();
    Lock held(browser->cache_lock_);
    for (const auto& [key, workgroup] : browser->workgroups_) {
        visit(key, workgroup.get());
        for (const auto& [host_key, host] : workgroup->hosts) {
            visit(host_key, host.get());
            Lock host_held(host->lock);
            for (const auto& [share_key, share] : host->shares) visit(share_key, &share);
        }
    }
    for (const auto& [key, entry] : browser->resolve_cache_) visit(key, entry.host);
}

SambaBrowserImpl::~SambaBrowserImpl() {
    {
        Lock held(thread_lock_);
        // Joined before the maps are walked: the loops below do not take cache_lock_ and rely on
        // the thread being gone.
        if (master_thread_started_) pthread_join(master_thread_, nullptr);
    }
    // Unmounting comes before the directories are removed, since a directory that is still a mount
    // point cannot be removed. A failed unmount does not stop the release of the other hosts.
    const auto release = [](HostInfo& host) {
        Lock held(host.lock);
        static_cast<void>(UnmountHostShares(host));
        RemoveUnusedMountDirs(host);
    };
    for (auto& [key, workgroup] : workgroups_) {
        for (auto& [name, host] : workgroup->hosts) release(*host);
    }
    // These hosts are owned here and not by a workgroup, so the loop above does not reach them.
    for (auto& host : placeholders_) release(*host);
}

std::unique_ptr<LinuxEx::BaseBrowser::Iterator> SambaBrowserImpl::CreateHostIterator(
    LinuxEx::BaseHolder* holder, Common::Error& error) {
    auto* workgroup = dynamic_cast<WorkgroupInfo*>(holder);
    if (workgroup == nullptr) {
        error = MakeFileError(kFileErrorNotFound,
                              COMMON_ERROR_SITE(kSmbBrowserSource, "CreateHostIterator", 512));
        return nullptr;
    }
    // Enumeration runs before cache_lock_ is taken, so this method does not block other users of
    // the cache meanwhile.
    error = EnumerateHosts(workgroup);
    if (error.Failed()) return nullptr;
    Lock held(cache_lock_);
    return IterateFrom(workgroup->hosts, workgroup->hosts.begin(), cache_lock_);
}

std::unique_ptr<LinuxEx::BaseBrowser::Iterator> SambaBrowserImpl::CreateShareIterator(
    LinuxEx::BaseHolder* holder, Common::Error& error) {
    auto* host = dynamic_cast<HostInfo*>(holder);
    if (host == nullptr) {
        error = MakeFileError(kFileErrorNotFound,
                              COMMON_ERROR_SITE(kSmbBrowserSource, "CreateShareIterator", 541));
        return nullptr;
    }
    error = EnumerateShares(host);
    if (error.Failed()) return nullptr;
    Lock held(host->lock);
    // Unlike the other iterators this one filters: the map also holds shares that FindShare
    // entered by name alone.
    return std::make_unique<FilteredMapIterator<ShareMap, ShareInfo::CheckedSharesFilter>>(
        host->shares.begin(), host->shares.end(), &host->lock);
}

// The iterator starts on the holder itself: the first Get returns it, and Next moves on to its
// neighbours in the map. Shares are not filtered here.
std::unique_ptr<LinuxEx::BaseBrowser::Iterator> SambaBrowserImpl::CreateIteratorByHolder(
    LinuxEx::BaseHolder* holder, Common::Error& error) {
    error = Common::Error();
    if (auto* workgroup = dynamic_cast<WorkgroupInfo*>(holder)) {
        Lock held(cache_lock_);
        return IterateFrom(workgroups_, workgroups_.find(MakeCacheKey(workgroup->name)),
                           cache_lock_);
    }
    if (auto* host = dynamic_cast<HostInfo*>(holder)) {
        // A host outside any workgroup has no map to iterate, so it is resolved first; the
        // workgroup is then read again under the lock.
        if (host->workgroup == nullptr && !ResolveHostIP(host, error, nullptr)) return nullptr;
        Lock held(cache_lock_);
        if (host->workgroup == nullptr) return nullptr;
        HostMap& hosts = host->workgroup->hosts;
        // Needs no MakeCacheKey, as AddHostToCache stores the key itself as the host's name.
        // Workgroups and shares keep the spelling they came with.
        return IterateFrom(hosts, hosts.find(host->name), cache_lock_);
    }
    if (auto* share = dynamic_cast<ShareInfo*>(holder)) {
        Lock held(share->host->lock);
        ShareMap& shares = share->host->shares;
        return IterateFrom(shares, shares.find(MakeCacheKey(share->name)), share->host->lock);
    }
    error = MakeFileError(kFileErrorNotFound,
                          COMMON_ERROR_SITE(kSmbBrowserSource, "CreateIteratorByHolder", 603));
    return nullptr;
}

// Returns the host's entry for the name and adds one if there is none. No server is asked, so a
// result does not prove that the share exists.
LinuxEx::BaseHolder* SambaBrowserImpl::FindShare(LinuxEx::BaseHolder* holder,
                                                 const std::u16string& name, Common::Error& error) {
    auto* host = dynamic_cast<HostInfo*>(holder);
    if (host == nullptr || name.empty()) {
        error = MakeFileError(kFileErrorNotFound,
                              COMMON_ERROR_SITE(kSmbBrowserSource, "FindShare", 648));
        return nullptr;
    }
    error = Common::Error();
    Lock held(host->lock);
    const auto [position, added] = host->shares.try_emplace(MakeCacheKey(name));
    // Only a new entry takes the name: after "Data", a call with "DATA" returns the same share,
    // still called "Data".
    if (added) {
        position->second.name = name;
        position->second.host = host;
    }
    return &position->second;
}

Common::Error SambaBrowserImpl::GetNameByHolder(LinuxEx::BaseHolder* holder, std::u16string& name) {
    if (holder == nullptr) {
        return MakeFileError(kFileErrorNotFound,
                             COMMON_ERROR_SITE(kSmbBrowserSource, "GetNameByHolder", 671));
    }
    name = holder->name;
    return Common::Error();
}

std::unique_ptr<LinuxEx::BaseBrowser::Iterator> SambaBrowserImpl::CreateWorkgroupIterator(
    Common::Error& error) {
    error = StartMasterEnumeration();
    if (error.Failed()) return nullptr;
    Lock held(cache_lock_);
    return IterateFrom(workgroups_, workgroups_.begin(), cache_lock_);
}

void SambaBrowserImpl::SetWorkgroupAddedCallback(WorkgroupAddedCallback callback, void* context) {
    // Callback and context change together under the lock, so CallWorkgroupAdded cannot pair a new
    // function with an old context. Once this returns, no other thread is still inside the
    // replaced callback.
    Lock held(workgroup_added_lock_);
    workgroup_added_ = callback;
    workgroup_added_context_ = context;
}

void SambaBrowserImpl::SetPasswordCallback(PasswordCallback callback, void* context) {
    Lock held(password_lock_);
    password_callback_ = callback;
    password_context_ = context;
}

bool SambaBrowserImpl::GetDefaultCredentials(SmbCredentials& credentials) {
    if (!default_credentials_.IsSet()) return false;
    credentials = default_credentials_;
    return true;
}

bool SambaBrowserImpl::SetDefaultCredentials(const SmbCredentials& credentials) {
    // Unset credentials are refused, so a default once set can be replaced but not cleared here.
    if (!credentials.IsSet()) return false;
    default_credentials_ = credentials;
    return true;
}

bool SambaBrowserImpl::GetHostCredentials(LinuxEx::BaseHolder* holder,
                                          SmbCredentials& credentials) {
    auto* host = dynamic_cast<HostInfo*>(holder);
    if (host == nullptr) return false;
    Lock held(host->lock);
    if (!host->credentials.IsSet()) return false;
    credentials = host->credentials;
    return true;
}

// Stores the credentials and unmounts the host's shares if they now belong to another login. The
// result is false for a wrong holder, unset credentials or a failed unmount; in the last case the
// new credentials are already stored.
bool SambaBrowserImpl::SetHostCredentials(LinuxEx::BaseHolder* holder,
                                          const SmbCredentials& credentials) {
    auto* host = dynamic_cast<HostInfo*>(holder);
    if (host == nullptr) return false;
    Lock held(host->lock);
    // A copy, because the comparison further down needs the old values after the host's have been
    // overwritten.
    const SmbCredentials old = host->credentials;
    if (!credentials.IsSet()) return false;
    if (credentials != old) {
        host->credentials = credentials;
        host->credentials_changed = true;
    }
    // Going from "corp\ann" to "CORP\ann" with the same password stores the new spelling but
    // leaves the mounts alone. A new password, another account or the first credentials for this
    // host take them down.
    const bool mounts_go = !old.IsSet() || old.password != credentials.password ||
                           !SameAccount(old.user, credentials.user);
    return mounts_go ? UnmountHostShares(*host) : true;
}

bool SambaBrowserImpl::GetHostDescription(LinuxEx::BaseHolder* holder,
                                          std::u16string& description) {
    auto* host = dynamic_cast<HostInfo*>(holder);
    if (host == nullptr) return false;
    Lock held(host->lock);
    description = host->description;
    return true;
}

bool SambaBrowserImpl::GetShareDescription(LinuxEx::BaseHolder* holder,
                                           std::u16string& description) {
    auto* share = dynamic_cast<ShareInfo*>(holder);
    if (share == nullptr) return false;
    description = share->description;
    return true;
}

// Looks the share up without adding it: null where FindShare would make an entry.
LinuxEx::BaseHolder* SambaBrowserImpl::FindCachedShare(LinuxEx::BaseHolder* holder,
                                                       const std::u16string& name) {
    auto* host = dynamic_cast<HostInfo*>(holder);
    if (host == nullptr) return nullptr;
    const auto found = host->shares.find(MakeCacheKey(name));
    return found == host->shares.end() ? nullptr : &found->second;
}

std::string SambaBrowserImpl::GetShareMountPath(LinuxEx::BaseHolder* holder) {
    auto* share = dynamic_cast<ShareInfo*>(holder);
    return share == nullptr ? std::string() : share->mount_path;
}

// Null means either that the enumeration could not start or that the name is not in the cache.
LinuxEx::BaseHolder* SambaBrowserImpl::FindWorkgroup(const std::u16string& name) {
    if (StartMasterEnumeration().Failed()) return nullptr;
    Lock held(cache_lock_);
    const auto found = workgroups_.find(MakeCacheKey(name));
    return found == workgroups_.end() ? nullptr : found->second.get();
}

LinuxEx::BaseHolder* SambaBrowserImpl::GetHostWorkgroup(LinuxEx::BaseHolder* holder) {
    auto* host = dynamic_cast<HostInfo*>(holder);
    return host == nullptr ? nullptr : host->workgroup;
}

// Finds or makes the workgroup and the host in it, updates the host and returns it. Known objects
// are kept, so pointers given out earlier stay good. The workgroup's map owns the host;
// resolve_cache_ only points to it.
SambaBrowserImpl::HostInfo* SambaBrowserImpl::AddHostToCache(
    const std::string& workgroup, const std::string& host, const std::u16string& cache_name,
    HostInfo* source_master, const std::string* address, bool master) {
    bool workgroup_added = false;
    HostInfo* result;
    {
        Lock held(cache_lock_);
        const std::u16string workgroup_name = FromUtf8(workgroup);
        // The index operator enters a null pointer for an unknown key, which the test below takes
        // as the sign of a new workgroup.
        std::unique_ptr<WorkgroupInfo>& group = workgroups_[MakeCacheKey(workgroup_name)];
        if (!group) {
            group = std::make_unique<WorkgroupInfo>();
            group->name = workgroup_name;
            workgroup_added = true;
        }
        // With an empty cache_name, host "fs1" is filed under "FS1"; otherwise cache_name gives
        // the key.
        const std::u16string key = MakeCacheKey(cache_name.empty() ? FromUtf8(host) : cache_name);
        std::unique_ptr<HostInfo>& entry = group->hosts[key];
        if (!entry) {
            entry = std::make_unique<HostInfo>();
            entry->name = key;
        }
        result = entry.get();
        {
            Lock host_held(result->lock);
            result->workgroup = group.get();
            // A known address leaves source_master as it was; without one, the host remembers the
            // master that named it and keeps any earlier address.
            if (address != nullptr) {
                result->address = *address;
            } else {
                result->source_master = source_master;
            }
            // Only state 0 moves to 1, so a repeated report does not set a later state back.
            if (master && result->master_state == 0) result->master_state = 1;
        }
        // Stamped on each call, also for a known host. If two workgroups hold the same key, the
        // latest one wins here.
        resolve_cache_[key] = {result, LinuxEx::SmbBrowserNow()};
    }
    // Called after cache_lock_ is released, so the callback does not run under the lock taken
    // above.
    if (workgroup_added) CallWorkgroupAdded();
    return result;
}

void SambaBrowserImpl::CallWorkgroupAdded() {
    Lock held(workgroup_added_lock_);
    if (workgroup_added_ != nullptr) workgroup_added_(workgroup_added_context_);
}

// Takes the host's lock itself and gives a snapshot: the answer may be out of date once the lock
// is released.
bool SambaBrowserImpl::HostHasCredentials(HostInfo& host) {
    Lock held(host.lock);
    return host.credentials.IsSet();
}
