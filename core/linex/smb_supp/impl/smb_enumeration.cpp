/*
 * Fills the browser's caches by running the helper with a parser callback for its output. Masters
 * are enumerated first, on a thread of their own where one can be started; a workgroup's hosts are
 * then read from its masters, and a host's shares from the host itself. Host and share reads hold
 * the cache lock while the helper runs, and a share read also holds the host's lock, taken second.
 * A share read that is denied access gives up both locks to ask for a password, then tries again.
 */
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

// A host's share list is read again after this long.
constexpr int64_t kShareListSeconds = 300;

constexpr int32_t kNotMaster = 0;
constexpr int32_t kMaster = 1;
constexpr int32_t kMasterRead = 2;

std::string Utf8(const std::u16string& text) { return Common::MakeUtf8String(text.c_str()); }

// Under the cache lock.
bool HasMasterInState(const SambaBrowserImpl::WorkgroupInfo& workgroup, int32_t state) {
    for (const auto& [key, host] : workgroup.hosts) {
        if (host->master_state == state) return true;
    }
    return false;
}

// Reads the host list of every master of the workgroup not read yet (the cache lock held).
void ReadMasters(SambaBrowserImpl::WorkgroupInfo& workgroup) {
    for (auto& [key, host] : workgroup.hosts) {
        if (host->master_state != kMaster) continue;
        // The helper's status is dropped and the master counts as read either way, so a master
        // that failed is not asked again while it stays in that state.
        static_cast<void>(
            RunVsambaAndWait({"hosts", host->address, HelperHostName(*host)}, AddHost, host.get()));
        Lock held(host->lock);
        host->master_state = kMasterRead;
    }
}

}  // namespace

// Returns when the masters have been enumerated, with success even if helper runs failed. The
// first test avoids the lock once the work is done; the second serves a caller that waited for the
// lock while another did the work.
Common::Error SambaBrowserImpl::StartMasterEnumeration() {
    if (masters_enumerated_.Wait(0)) return Common::Error();
    Lock held(thread_lock_);
    if (master_thread_started_) {
        // A caller that queued for the lock behind the one that started the thread gets here;
        // joining releases the thread before its handle could be overwritten.
        pthread_join(master_thread_, nullptr);
        master_thread_started_ = false;
    }
    if (masters_enumerated_.Wait(0)) return Common::Error();
    if (LinuxEx::GetSmbThreadStart()(&master_thread_, &MasterEnumerationThread, this) == 0) {
        master_thread_started_ = true;
        masters_enumerated_.Wait();
    } else {
        // No thread to wait for: the enumeration runs here.
        EnumerateMasters();
    }
    return Common::Error();
}

void* SambaBrowserImpl::MasterEnumerationThread(void* browser) {
    static_cast<SambaBrowserImpl*>(browser)->EnumerateMasters();
    return nullptr;
}

void SambaBrowserImpl::EnumerateMasters() {
    static_cast<void>(RunVsambaAndWait({"masters"}, AddHostIP, nullptr));
    std::vector<std::string> servers;
    GetDnsServerAddresses(servers);
    for (const std::string& server : servers)
        static_cast<void>(RunVsambaAndWait({"masters", server}, AddHostIP, nullptr));
    // Set only after the last helper run, because callers of StartMasterEnumeration stop waiting
    // at this point.
    masters_enumerated_.Set();
}

Common::Error SambaBrowserImpl::EnumerateHosts(WorkgroupInfo* workgroup) {
    if (workgroup == nullptr) {
        return MakeFileError(kFileErrorOpen,
                             COMMON_ERROR_SITE(kSmbBrowserSource, "EnumerateHosts", 3120));
    }
    Lock held(cache_lock_);
    // With master states 2 and 2 there is nothing left to read; with 1 and 2 the unread master is
    // still asked; with only 0, or no hosts, the code goes on to look for a master.
    if (!HasMasterInState(*workgroup, kMaster) && HasMasterInState(*workgroup, kMasterRead))
        return Common::Error();
    ReadMasters(*workgroup);
    if (HasMasterInState(*workgroup, kMasterRead)) return Common::Error();
    // No master known: ask for the workgroup's master, then read what it reported.
    const std::string name = Utf8(workgroup->name);
    static_cast<void>(RunVsambaAndWait({"master", name}, AddHostIP, nullptr));
    std::vector<std::string> servers;
    GetDnsServerAddresses(servers);
    for (const std::string& server : servers)
        static_cast<void>(RunVsambaAndWait({"master", server, name}, AddHostIP, nullptr));
    if (!workgroup->hosts.empty()) ReadMasters(*workgroup);
    return Common::Error();
}

Common::Error SambaBrowserImpl::EnumerateShares(HostInfo* host) {
    if (host == nullptr) {
        return MakeFileError(kFileErrorOpen,
                             COMMON_ERROR_SITE(kSmbBrowserSource, "EnumerateShares", 3188));
    }
    HostOperationLock held(*this, *host);
    // A listing made at 1000 is still used at 1300 and read again at 1301. A new host starts with
    // its credentials marked as changed, so its first call always runs the helper.
    if (!host->credentials_changed &&
        LinuxEx::SmbBrowserNow() - host->last_share_listing <= kShareListSeconds)
        return Common::Error();
    Common::Error error;
    if (!ResolveHostIP(host, error, nullptr)) return error;
    const std::string name = HelperHostName(*host);
    for (;;) {
        // A copy, because ForgetCredentials clears the host's own before the refused ones are
        // compared with what the password callback left.
        const SmbCredentials credentials = CredentialsForAttempt(*host);
        std::vector<std::string> command = {"shares", host->address, name};
        if (credentials.IsSet()) {
            command.push_back(Utf8(credentials.user));
            command.push_back(Utf8(credentials.password));
        }
        const int status = RunVsambaAndWait(command, AddShareLine, host);
        if (status == 0) {
            host->credentials_changed = false;
            host->last_share_listing = LinuxEx::SmbBrowserNow();
            return Common::Error();
        }
        // These two failures say nothing about the credentials, so the host keeps them. Any other
        // failure drops them, but only a denied access leads to a question and another round.
        if (status == kVsambaHostDown || status == kVsambaOutOfMemory)
            return GetShareListingError(status);
        ForgetCredentials(*host);
        if (status != kVsambaAccessDenied) return GetShareListingError(status);
        error =
            AskPasswordAfterRefusal(*host, std::u16string(), credentials,
                                    COMMON_ERROR_SITE(kSmbBrowserSource, "EnumerateShares", 3251));
        if (error.Failed()) return error;
    }
}

SmbCredentials SambaBrowserImpl::CredentialsForAttempt(HostInfo& host) {
    if (host.credentials.IsSet()) return host.credentials;
    if (!default_credentials_.IsSet()) return SmbCredentials();
    if (host.credentials != default_credentials_) {
        host.credentials = default_credentials_;
        host.credentials_changed = true;
    }
    return host.credentials;
}

void SambaBrowserImpl::ForgetCredentials(HostInfo& host) {
    // A host that had neither user nor password loses nothing, so its flag stays as it was.
    if (!host.credentials.user.empty() || !host.credentials.password.empty())
        host.credentials_changed = true;
    host.credentials = SmbCredentials();
}

Common::Error SambaBrowserImpl::AskPasswordAfterRefusal(HostInfo& host, const std::u16string& share,
                                                        const SmbCredentials& refused,
                                                        const Common::ErrorSite& site) {
    const SmbCredentials default_before = default_credentials_;
    // The caller must hold both locks. They are released so that a slow callback does not block
    // other users of the caches, and taken again in the order of HostOperationLock, cache first,
    // since the reverse could deadlock. They are held again on every return, as the caller's lock
    // object expects.
    host.lock.Unlock();
    cache_lock_.Unlock();
    const Common::Error asked = AskPassword(host, share);
    cache_lock_.Lock();
    host.lock.Lock();
    if (asked.Failed()) return asked;
    // A callback that stores nothing new would make the same refused attempt for ever.
    if ((host.credentials.IsSet() && host.credentials != refused) ||
        default_credentials_ != default_before)
        return Common::Error();
    return MakeFileError(kFileErrorAccessDenied, site);
}

Common::Error SambaBrowserImpl::AskPassword(HostInfo& host, const std::u16string& share) {
    PasswordCallback callback;
    void* context;
    {
        Lock held(password_lock_);
        // Callback and context are copied together under the lock so that they match, and the call
        // is made after its release, so the callback does not run with password_lock_ held.
        callback = password_callback_;
        context = password_context_;
    }
    if (callback == nullptr) {
        return MakeFileError(kFileErrorAccessDenied,
                             COMMON_ERROR_SITE(kSmbBrowserSource, "AskPassword", 1854));
    }
    Common::Error error;
    callback(error, &host, share, context);
    return error;
}
