// The option defaults of Http::Curl::GlobalOptions from the registry: the key of the HTTP
// options and the proxy the installer saved.
#include <string>

#include "core/common/messages.h"
#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "enterprise/common/http/curl_global_options.h"
#include "enterprise/common/http/curl_options_location.h"
#include "enterprise/common/strings/placeholders.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/zvs/zvs_helpers/http_proxy_settings.h"
#include "logging/include/trace.h"

namespace Http {
namespace Curl {
namespace {

// The key path and the value names are catalog entries.
constexpr uint32_t kOptionsKeyMessage = 4236;
constexpr uint32_t kCaLocationValueMessage = 4237;
constexpr uint32_t kVerifyHostValueMessage = 4238;
constexpr uint32_t kVerifyPeerValueMessage = 4239;
constexpr uint32_t kCaLocationErrorMessage = 4240;
constexpr uint32_t kCaLocationTraceMessage = 4241;

constexpr uint32_t kCaLocationError = 0x2470002;
constexpr int32_t kCaLocationTraceCode = 0x2470003;
constexpr int32_t kTransportModule = 583;

// Only a failed read yields the default. A stored 0 is returned as 0, which for the two verify
// options switches the check off.
int64_t ReadOption(uint32_t value_message, int64_t default_value) {
    uint32_t value = 0;
    const Common::Error error = Common::RegistryReadValue(
        Common::HKEY_LOCAL_MACHINE, Common::GetMessageText(kOptionsKeyMessage),
        Common::GetMessageText(value_message), value);
    return error.Failed() ? default_value : value;
}

}  // namespace

std::string GetCACertificatesLocation() {
    std::u16string location;
    const Common::Error error = Common::RegistryReadValue(
        Common::HKEY_LOCAL_MACHINE, Common::GetMessageText(kOptionsKeyMessage),
        Common::GetMessageText(kCaLocationValueMessage), location);
    // An unreadable location is not fatal: the registry error is traced as the cause and the
    // caller gets an empty path, with which ApplyTo leaves libcurl's own CA setting in place.
    if (error.Failed()) {
        Common::Error trace(kCaLocationError, Common::GetMessageText(kCaLocationErrorMessage),
                            COMMON_ERROR_SITE("enterprise/common/http/curl_options_defaults",
                                              "GetCACertificatesLocation", 38));
        trace.SetCause(error);
        Logging::TraceError(3, trace);
        return std::string();
    }
    const std::u16string text =
        Common::FormatPlaceholdersW(Common::GetMessageText(kCaLocationTraceMessage), {location});
    Logging::TraceText(2, kTransportModule, kCaLocationTraceCode, text.c_str());
    std::string result;
    // The registry holds UTF-16, while libcurl takes the path as a byte string.
    Common::Utf16ToUtf8(result, location.c_str(), location.size());
    return result;
}

// Replaces the CA path and both checks on every call, so values set earlier through the setters
// are lost, even when the registry has none. The time-out and the https restriction are not
// touched.
void GlobalOptions::LoadDefaults() {
    ca_path_ = GetCACertificatesLocation();
    // For libcurl, 2 requires the certificate to match the host name, and the 1 below requires a
    // valid certificate chain.
    verify_host_ = ReadOption(kVerifyHostValueMessage, 2);
    verify_peer_ = ReadOption(kVerifyPeerValueMessage, 1);
    HttpProxySettings proxy;
    // When no proxy settings are loaded, the proxy already in the record stays in force rather
    // than being cleared.
    if (LoadProxySettings(proxy)) SetProxy(proxy.host, proxy.port, proxy.login, proxy.password);
}

}  // namespace Curl
}  // namespace Http
