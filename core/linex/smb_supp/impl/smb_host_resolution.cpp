/*
 * Turns a host name into a host record, and a host record into an address, by running a helper
 * with AddHostIP as the callback that fills a HostQuery. ResolveHost starts from a name: it
 * searches the given workgroup and resolve_cache_, then runs the helper and caches the outcome.
 * ResolveHostIP starts from a record that may have no address yet and can retry with credentials.
 * Records are handed around as raw pointers, and cache_lock_ guards both resolve_cache_ and
 * placeholders_.
 */
#include "core/common/safe_assert.h"
#include "core/common/unix/scoped_lock.h"
#include "core/include/file/file.h"
#include "core/linex/smb_supp/impl/smb_browser_impl.h"
#include "core/linex/smb_supp/impl/vsamba_errors.h"
#include "core/linex/smb_supp/impl/vsamba_output.h"
#include "core/linex/smb_supp/impl/vsamba_runner.h"
#include "core/linex/smb_supp/smb_supp.h"
#include "enterprise/common/strings/utf8.h"

namespace {

using HostInfo = SambaBrowserImpl::HostInfo;
using Lock = Common::ScopedLock<Common::Mutex>;

// A failed resolution is forgotten after this long.
constexpr int64_t kFailedResolutionSeconds = 60;

// Compares and stores under one hold of the lock, and raises credentials_changed only on a real
// change, so the same credentials given twice leave the flag alone.
void AssignCredentialsIfDifferent(HostInfo& host, const SmbCredentials& credentials) {
    Lock held(host.lock);
    if (host.credentials == credentials) return;
    host.credentials = credentials;
    host.credentials_changed = true;
}

std::string Utf8(const std::u16string& text) { return Common::MakeUtf8String(text.c_str()); }

}  // namespace

// A non-null result does not mean success: a known host outside a workgroup comes back together
// with an error when access is denied, so callers must look at both.
LinuxEx::BaseHolder* SambaBrowserImpl::ResolveHost(const std::u16string& name, Common::Error& error,
                                                   LinuxEx::BaseHolder* workgroup_holder,
                                                   const SmbCredentials* credentials) {
    error = Common::Error();
    const std::u16string key = MakeCacheKey(name);
    const std::string narrow = Utf8(key);
    if (narrow.empty()) {
        error = MakeFileError(kFileErrorNotFound,
                              COMMON_ERROR_SITE(kSmbBrowserSource, "ResolveHost", 2510));
        return nullptr;
    }
    HostInfo* host = nullptr;
    {
        Lock held(cache_lock_);
        if (auto* workgroup = dynamic_cast<WorkgroupInfo*>(workgroup_holder)) {
            const auto found = workgroup->hosts.find(key);
            if (found != workgroup->hosts.end()) host = found->second.get();
        }
        // The workgroup's own record wins over the cached one. LookupResolvedHost locks
        // cache_lock_ again, so this relies on the mutex letting its owner re-enter.
        if (host == nullptr) host = LookupResolvedHost(key);
    }
    if (host != nullptr) {
        bool in_workgroup;
        {
            Lock held(host->lock);
            in_workgroup = host->workgroup != nullptr;
        }
        if (in_workgroup) return host;
        if (credentials != nullptr || HostHasCredentials(*host)) {
            static_cast<void>(ResolveHostIP(host, error, credentials));
        } else {
            error = MakeFileError(kFileErrorAccessDenied,
                                  COMMON_ERROR_SITE(kSmbBrowserSource, "ResolveHost", 2547));
        }
        return host;
    }

    // The search widens step by step: the name asked of each DNS server in turn, then the name
    // alone, then a status query. With two servers that is up to four helper runs, and the first
    // record found ends it.
    std::vector<std::string> servers;
    GetDnsServerAddresses(servers);
    HostInfo* result = nullptr;
    for (const std::string& server : servers) {
        if ((result = ResolveViaHelper(server, &narrow)) != nullptr) break;
    }
    if (result == nullptr) result = ResolveViaHelper(narrow, nullptr);
    if (result == nullptr) {
        HostQuery query;
        query.requested = name;
        const int status = RunVsambaAndWait({"status", narrow}, AddHostIP, &query);
        result = query.host;
        if (status != 0) {
            // A refusal still gives the caller a record to hold. It gets only a name here and is
            // cached below, so a later call finds it and can go on to ResolveHostIP with
            // credentials.
            if (status == kVsambaAccessDenied) result = MakePlaceholderHost(key);
            error = GetVsambaError(status, key);
        }
    }
    StoreResolved(key, result);
    return result;
}

// placeholders_ owns the record through a unique_ptr, so the raw pointer handed out stays valid
// while the container grows.
SambaBrowserImpl::HostInfo* SambaBrowserImpl::MakePlaceholderHost(const std::u16string& key) {
    auto placeholder = std::make_unique<HostInfo>();
    placeholder->name = key;
    Lock held(cache_lock_);
    placeholders_.push_back(std::move(placeholder));
    return placeholders_.back().get();
}

// A null host records a failure. The stamp is renewed either way, but only failures are later
// checked for age.
void SambaBrowserImpl::StoreResolved(const std::u16string& key, HostInfo* host) {
    Lock held(cache_lock_);
    resolve_cache_[key] = {host, LinuxEx::SmbBrowserNow()};
}

SambaBrowserImpl::HostInfo* SambaBrowserImpl::LookupResolvedHost(const std::u16string& key) {
    Lock held(cache_lock_);
    const auto found = resolve_cache_.find(key);
    if (found == resolve_cache_.end()) return nullptr;
    if (found->second.host != nullptr) return found->second.host;
    // With a stamp of 100, a failure is kept at 160, since 60 is not above the limit, and erased
    // at 161.
    if (LinuxEx::SmbBrowserNow() - found->second.stamp > kFailedResolutionSeconds)
        resolve_cache_.erase(found);
    return nullptr;
}

// With two arguments the helper asks `first`, a server, about `second`; with one, `first` is the
// name itself. A record can come back even when the helper failed, if AddHostIP had filled it in
// by then.
SambaBrowserImpl::HostInfo* SambaBrowserImpl::ResolveViaHelper(const std::string& first,
                                                               const std::string* second) {
    HostQuery query;
    std::vector<std::string> command = {"resolve", first};
    if (second != nullptr) command.push_back(*second);
    if (RunVsambaAndWait(command, AddHostIP, &query) != 0 || query.host == nullptr)
        return query.host;
    std::u16string requested;
    static_cast<void>(Common::Utf8ToUtf16(requested, second ? second->c_str() : first.c_str()));
    const std::u16string key = MakeCacheKey(requested);
    if (query.host->name == key) return query.host;
    // The answer came under another name: the workgroup's host of the requested one, if any.
    Lock held(cache_lock_);
    WorkgroupInfo* workgroup = query.host->workgroup;
    if (!COMMON_SAFE_ASSERT(workgroup, kSmbBrowserSource, 2661)) return query.host;
    const auto found = workgroup->hosts.find(key);
    if (found == workgroup->hosts.end()) return query.host;
    HostInfo* result = found->second.get();
    COMMON_SAFE_ASSERT(result, kSmbBrowserSource, 2668);
    return result;
}

// The return value tells whether the host now has an address. An address that is already known
// ends the call at once, and credentials passed along are then not stored.
bool SambaBrowserImpl::ResolveHostIP(HostInfo* host, Common::Error& error,
                                     const SmbCredentials* credentials) {
    HostOperationLock held(*this, *host);
    error = Common::Error();
    if (host->workgroup == nullptr && credentials == nullptr && !HostHasCredentials(*host)) {
        error = MakeFileError(kFileErrorAccessDenied,
                              COMMON_ERROR_SITE(kSmbBrowserSource, "ResolveHostIP", 2712));
        return false;
    }
    if (!host->address.empty()) return true;
    if (host->name.empty()) {
        error = MakeFileError(kFileErrorNotFound,
                              COMMON_ERROR_SITE(kSmbBrowserSource, "ResolveHostIP", 2721));
        return false;
    }
    const std::string name = Utf8(host->name);
    std::vector<std::string> servers;
    GetDnsServerAddresses(servers);
    for (const std::string& server : servers) {
        // Success is judged by this record's address, not by the returned record, which may belong
        // to another host.
        static_cast<void>(ResolveViaHelper(server, &name));
        if (!host->address.empty()) return true;
    }
    static_cast<void>(ResolveViaHelper(name, nullptr));
    if (!host->address.empty()) return true;
    if (host->source_master != nullptr) {
        std::string master_address;
        {
            Lock master_held(host->source_master->lock);
            master_address = host->source_master->address;
        }
        static_cast<void>(ResolveViaHelper(master_address, &name));
        if (!host->address.empty()) return true;
    }

    HostQuery query;
    if (RunVsambaAndWait({"status", name}, AddHostIP, &query) == kVsambaAccessDenied) {
        // The caller's credentials replace the stored ones before the retry; unset ones leave the
        // stored ones in use.
        if (credentials != nullptr && credentials->IsSet())
            AssignCredentialsIfDifferent(*host, *credentials);
        // Starts as refused, so a missing user name or password counts as a refusal without a
        // second run, and the stored credentials are wiped as if they had failed.
        bool denied = true;
        const std::string user = Utf8(host->credentials.user);
        const std::string password = Utf8(host->credentials.password);
        if (host->credentials.IsSet() && !user.empty() && !password.empty()) {
            const int status =
                RunVsambaAndWait({"status", name, user, password}, AddHostIP, &query);
            denied = status == kVsambaAccessDenied;
            if (!denied && status != 0) error = GetVsambaError(status, host->name);
        }
        if (denied) {
            if (!host->credentials.user.empty() || !host->credentials.password.empty())
                host->credentials_changed = true;
            host->credentials = SmbCredentials();
            error = GetVsambaError(kVsambaAccessDenied, host->name);
        }
    }
    if (query.host != nullptr) {
        // The answer may sit in another record: that one is cached under this name and given the
        // credentials, and its address is copied back here.
        StoreResolved(MakeCacheKey(host->name), query.host);
        if (host->credentials.IsSet()) AssignCredentialsIfDifferent(*query.host, host->credentials);
        if (host->address.empty()) {
            Lock reported_held(query.host->lock);
            host->address = query.host->address;
            host->workgroup = query.host->workgroup;
        }
    }
    return !host->address.empty();
}

// True means that a record was found, not an address: after a refusal the placeholder can leave an
// empty string. The cast holds because ResolveHost returns only HostInfo records or null.
bool SambaBrowserImpl::ResolveHostAddress(const char* name, std::string& address,
                                          Common::Error& error) {
    auto* host = static_cast<HostInfo*>(
        ResolveHost(Common::U16StringFromUtf8(name), error, nullptr, nullptr));
    if (host == nullptr) return false;
    Lock held(host->lock);
    address = host->address;
    return true;
}
