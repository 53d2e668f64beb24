// NimbrelApiClient: checks account credentials against the cloud backup service's account API
// with one HEAD request over HTTPS.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/noncopyable.h"
#include "enterprise/common/http/curl_global_options.h"
#include "enterprise/common/http/transport.h"
#include "enterprise/common/http/transport_component.h"
#include "enterprise/zvs/zvs_helpers/http_proxy_settings.h"

// The address trimmed, without one trailing "/" or "\", with "https://" put in front when it
// names no scheme.
std::string NormalizeServerUrl(const std::string& address);
// The account server at `url`: always port 443.
RegistrationEndpoint MakeAccountServerEndpoint(const std::string& url);

// Throws the error of the account API for a status of 400 or more (0x640002, 0x640005,
// 0x640006 or 0x640003, with the parameter StatusCode); returns for any other status.
void MakeHttpStatusError(int64_t status, const Common::ErrorSite& site);

class NimbrelApiClient : private Common::NonCopyable {
public:
    // `ca_path`: the CA bundle (UTF-8); `proxy` may be null. The registry is not read.
    NimbrelApiClient(const RegistrationEndpoint& endpoint, const Http::Credentials& credentials,
                     const std::string& ca_path, const HttpProxySettings* proxy);
    ~NimbrelApiClient();

    // True when the service accepts the credentials, false for 401 and 403; throws the status
    // error of any other status of 400 or more, and the transport's transfer errors.
    bool CheckCredentials();

private:
    std::shared_ptr<Http::Curl::GlobalOptions> options_;
    std::unique_ptr<Http::Curl::TransportComponent> component_;
    std::unique_ptr<Http::Transport> transport_;
};
