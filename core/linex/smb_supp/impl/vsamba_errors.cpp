/*
 * Turns helper statuses into chains of errors, with the failed operation outside and the reason
 * below it as the cause. GetVsambaError serves host resolution, GetShareListingError share
 * listing, and GetMountStatusError mounting, whose result MountShare wraps with
 * MakeMountShareError. Callers must deal with status 0 first, as it would come out as an error
 * too.
 */
#include "core/linex/smb_supp/impl/vsamba_errors.h"

#include <cerrno>

#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "core/include/file/file.h"
#include "core/linex/smb_supp/impl/smb_browser_impl.h"

namespace {

constexpr uint32_t kErrorMountShare = 0x590050;
constexpr uint32_t kErrorResolveHost = 0x590051;
constexpr uint32_t kErrorHelperFailed = 0x590052;
constexpr uint32_t kErrorRemoteOutOfMemory = 0x59002F;

constexpr uint32_t kOutOfMemoryMessage = 2784;
constexpr uint32_t kMountShareMessage = 2785;
constexpr uint32_t kResolveHostMessage = 2786;
constexpr uint32_t kHelperFailedMessage = 2787;

const Common::ErrorParameter kHostNameParameters[] = {{"hostName", true}};
const Common::ErrorParameterKind kHostNameKind = {kHostNameParameters, 1, "hostName,$module"};
const char* const kStatusIntegers[] = {"Status"};
const Common::ErrorParameterKind kStatusKind = {nullptr, 0, "Status,$module", kStatusIntegers, 1};

// 0x40015 "Network disconnected.", caused by the remote host's out-of-memory report.
Common::Error RemoteOutOfMemory(const Common::ErrorSite& site) {
    Common::Error error = MakeFileError(kFileErrorDisconnected, site);
    error.SetCause(
        Common::Error(kErrorRemoteOutOfMemory, Common::GetMessageText(kOutOfMemoryMessage), site));
    return error;
}

// 0x4000B "The drive is not ready.", caused by EHOSTDOWN.
Common::Error HostDown(const Common::ErrorSite& site) {
    Common::Error error = MakeFileError(kFileErrorNotReady, site);
    // The helper delivers a status, not an errno, so the code is named outright.
    error.AddPosixErrorAt(EHOSTDOWN, site);
    return error;
}

}  // namespace

// For a host that is down the chain reads: resolution failed, disconnected, EHOSTDOWN. The listing
// and mount functions report the same status as "not ready" through HostDown.
Common::Error GetVsambaError(int status, const std::u16string& host_name) {
    const Common::ErrorSite site = COMMON_ERROR_SITE(kSmbBrowserSource, "GetVsambaError", 1420);
    Common::Error cause;
    switch (status) {
        case kVsambaAccessDenied:
            cause = MakeFileError(kFileErrorAccessDenied, site);
            break;
        case kVsambaHostDown:
            cause = MakeFileError(kFileErrorDisconnected, site);
            cause.AddPosixErrorAt(EHOSTDOWN, site);
            break;
        case kVsambaOutOfMemory:
            cause = RemoteOutOfMemory(site);
            break;
        default:
            // Statuses without a case of their own are reported as a name that was not found.
            cause = MakeFileError(kFileErrorNotFound, site);
            break;
    }
    Common::Error error = Common::MakeParameterError<kHostNameKind>(
        kErrorResolveHost, Common::GetMessageText(kResolveHostMessage), {host_name.c_str()}, site);
    error.SetCause(cause);
    return error;
}

Common::Error GetShareListingError(int status) {
    // The site names the operation that failed, not this function.
    const Common::ErrorSite site = COMMON_ERROR_SITE(kSmbBrowserSource, "EnumerateShares", 2214);
    if (status == kVsambaHostDown) return HostDown(site);
    if (status == kVsambaOutOfMemory) return RemoteOutOfMemory(site);
    Common::Error error = MakeFileError(kFileErrorNotReady, site);
    // The raw status goes along as a parameter, widened with its sign: -1 becomes
    // 0xFFFFFFFFFFFFFFFF.
    error.SetCause(Common::MakeParameterError<kStatusKind>(
        kErrorHelperFailed, Common::GetMessageText(kHelperFailedMessage), {},
        {static_cast<uint64_t>(static_cast<int64_t>(status))}, site));
    return error;
}

// Access denied has no case here, because MountShare handles it through AskPasswordAfterRefusal
// instead.
Common::Error GetMountStatusError(int status) {
    const Common::ErrorSite site = COMMON_ERROR_SITE(kSmbBrowserSource, "MountShare", 1977);
    if (status == kVsambaHostDown) return HostDown(site);
    if (status == kVsambaOutOfMemory) return RemoteOutOfMemory(site);
    return MakeFileError(kFileErrorNotReady, site);
}

Common::Error MakeMountShareError(const Common::ErrorSite& site, const std::u16string& share,
                                  const Common::Error& cause) {
    // The share name is appended to the message text: "docs" adds " 'docs'." at the end.
    const std::u16string text =
        std::u16string(Common::GetMessageText(kMountShareMessage)) + u" '" + share + u"'.";
    Common::Error error(kErrorMountShare, text.c_str(), site);
    error.SetCause(cause);
    return error;
}
