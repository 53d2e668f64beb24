#include "enterprise/msp/nimbrel_api/nimbrel_api_client.h"

#include <utility>

#include "enterprise/common/strings/trim.h"

namespace {

constexpr char kSource[] = "enterprise/msp/nimbrel_api/nimbrel_api_client";
constexpr int32_t kAccountServerPort = 443;
// The cloud service's own address, sent as the origin of the account API's requests.
constexpr char kCloudServiceOrigin[] = "https://cloud.veltran.com";

}  // namespace

std::string NormalizeServerUrl(const std::string& address) {
    std::string url = Common::TrimString(address.data(), address.size());
    if (!url.empty() && (url.back() == '/' || url.back() == '\\')) url.pop_back();
    if (url.find("://") == std::string::npos) url = "https://" + url;
    return url;
}

RegistrationEndpoint MakeAccountServerEndpoint(const std::string& url) {
    return RegistrationEndpoint{url, kAccountServerPort};
}

NimbrelApiClient::NimbrelApiClient(const RegistrationEndpoint& endpoint,
                                   const Http::Credentials& credentials, const std::string& ca_path,
                                   const HttpProxySettings* proxy)
    : options_(std::make_shared<Http::Curl::GlobalOptions>()) {
    options_->SetCACertificatesLocation(ca_path);
    options_->SetVerifyHost(2);
    options_->SetVerifyPeer(1);
    // The credentials go to the account server and its redirects over https alone.
    options_->SetHttpsOnly(true);
    if (proxy != nullptr)
        options_->SetProxy(proxy->host, proxy->port, proxy->login, proxy->password);
    component_ = std::make_unique<Http::Curl::TransportComponent>(options_);
    transport_ = component_->CreateTransport(endpoint, credentials, false);
}

// The transport goes before the component that made it.
NimbrelApiClient::~NimbrelApiClient() { transport_.reset(); }

bool NimbrelApiClient::CheckCredentials() {
    Http::Request request;
    request.path = "/api/1/users/self/machines";
    request.headers["Origin"] = kCloudServiceOrigin;
    const int64_t status = transport_->Head(request).status;
    if (status < 400) return true;
    if (status == 401 || status == 403) return false;
    MakeHttpStatusError(status, COMMON_ERROR_SITE(kSource, "CheckCredentials", 58));
    return false;  // not reached: the call above throws for every status left
}
