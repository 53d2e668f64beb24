// ServerApiClient: the three exchanges of the OAuth2 device authorization with the
// authorization server behind the registration address: its OpenID configuration, the device
// authorization and the token poll.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/noncopyable.h"
#include "core/common/unix/event.h"
#include "enterprise/common/http/curl_global_options.h"
#include "enterprise/common/http/transport.h"
#include "enterprise/common/http/transport_component.h"
#include "enterprise/tools/register_agent/json_reply.h"
#include "enterprise/zvs/zvs_helpers/http_proxy_settings.h"

struct DeviceAuthorizationData {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    uint32_t expires_in = 0;  // seconds
    uint32_t interval = 0;    // seconds
};

// The poll status of PollDeviceAuthorizationResult.
enum PollStatus : int32_t {
    kPollTokenAcquired = 0,
    kPollFailed = 1,
    kPollExpired = 2,
    kPollCancelled = 3,
};

class ServerApiClient : private Common::NonCopyable {
public:
    // The options come from the registry (with its proxy), then the system's trust store, both
    // TLS checks, a 120-second transfer limit and https alone for every request and redirect;
    // `proxy`, when given, replaces the proxy.
    ServerApiClient(const RegistrationEndpoint& endpoint, const HttpProxySettings* proxy);
    ~ServerApiClient();

    // Each exchange throws the transport's Common::Error, and 0xAC0004 for a 2xx reply whose
    // body is not JSON; never for an HTTP status.
    HttpReply GetAuthorizationServerMetadata();
    HttpReply GetDeviceAuthorizationData(const std::string& client_id, const std::string& scope,
                                         const std::u16string& display_name,
                                         DeviceAuthorizationData& data);
    // Polls until a token, an expiry, a refusal or `cancel`; a missing or zero interval is 5
    // seconds, and each "slow_down" adds 5 seconds (RFC 8628).
    HttpReply PollDeviceAuthorizationResult(const std::string& client_id,
                                            const std::string& device_code, uint32_t interval,
                                            Common::Event& cancel, int32_t& status,
                                            std::string& token);

private:
    // A transport to another URL of the server, sharing the client's options.
    std::unique_ptr<Http::Transport> EndpointTransport(const std::string& url);

    std::shared_ptr<Http::Curl::GlobalOptions> options_;
    std::unique_ptr<Http::Curl::TransportComponent> component_;
    std::unique_ptr<Http::Transport> transport_;
    std::string device_authorization_endpoint_;
    std::string token_endpoint_;
    std::string url_;
    int32_t port_;
};

namespace detail {
// Test-only: the length of one second of the poll interval, in milliseconds (0 restores 1000).
void SetPollSecondForTest(uint32_t milliseconds);
// Test-only: the CA file that stands for the system's trust store (empty restores it).
void SetTrustStoreForTest(const std::string& ca_file);
}  // namespace detail
