#include "enterprise/common/http/curl_global_options.h"

#include <curl/curl.h>

#include "enterprise/common/http/url_escape.h"

namespace Http {
namespace Curl {
namespace {

// libcurl before 8.8.0 percent-decodes the proxy user name and password it is given; later
// ones take them as they are. Either way the texts must reach the proxy unchanged.
bool DecodesProxyCredentials() {
    static const bool decodes = curl_version_info(CURLVERSION_NOW)->version_num < 0x080800;
    return decodes;
}

void SetProxyCredential(CURL* handle, CURLoption option, const std::string& text) {
    const std::string given = DecodesProxyCredentials() ? UrlEscape(text) : text;
    if (!given.empty()) curl_easy_setopt(handle, option, given.c_str());
}

// libcurl from 7.85.0 takes the protocols by name; earlier ones know only the bit masks, which
// later ones still accept but declare deprecated.
CURLcode RestrictToHttps(CURL* handle) {
    if (curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK)
        return curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const CURLcode result =
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
    if (result != CURLE_OK) return result;
    return curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#pragma GCC diagnostic pop
}

}  // namespace

void GlobalOptions::SetProxy(const std::string& host, uint32_t port, const std::string& login,
                             const std::string& password) {
    proxy_ = host.empty() ? std::string() : host + ":" + std::to_string(port % 65536);
    proxy_user_ = login;
    proxy_password_ = password;
}

int GlobalOptions::ApplyTo(CURL* handle) const {
    if (https_only_) {
        const CURLcode restricted = RestrictToHttps(handle);
        if (restricted != CURLE_OK) return restricted;
    }
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, static_cast<long>(verify_peer_));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, static_cast<long>(verify_host_));
    if (!ca_path_.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, ca_path_.c_str());
    if (timeout_ != 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    if (!proxy_.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXY, proxy_.c_str());
        SetProxyCredential(handle, CURLOPT_PROXYUSERNAME, proxy_user_);
        SetProxyCredential(handle, CURLOPT_PROXYPASSWORD, proxy_password_);
    }
    return CURLE_OK;
}

}  // namespace Curl
}  // namespace Http
