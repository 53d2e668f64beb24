#include "enterprise/common/http/curl_global_options.h"

#include <curl/curl.h>

#include "enterprise/common/http/url_escape.h"

namespace Http {
namespace Curl {
namespace {

void SetEscaped(CURL* handle, CURLoption option, const std::string& text) {
    const std::string escaped = UrlEscape(text);
    if (!escaped.empty()) curl_easy_setopt(handle, option, escaped.c_str());
}

}  // namespace

void GlobalOptions::SetProxy(const std::string& host, uint32_t port, const std::string& login,
                             const std::string& password) {
    proxy_ = host.empty() ? std::string() : host + ":" + std::to_string(port % 65536);
    proxy_user_ = login;
    proxy_password_ = password;
}

void GlobalOptions::ApplyTo(CURL* handle) const {
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, static_cast<long>(verify_peer_));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, static_cast<long>(verify_host_));
    if (!ca_path_.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, ca_path_.c_str());
    if (timeout_ != 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    if (proxy_.empty()) return;
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy_.c_str());
    // Percent-encoded: libcurl decodes both texts before it sends them, so a "%41" given as it
    // is would reach the proxy as "A".
    SetEscaped(handle, CURLOPT_PROXYUSERNAME, proxy_user_);
    SetEscaped(handle, CURLOPT_PROXYPASSWORD, proxy_password_);
}

}  // namespace Curl
}  // namespace Http
