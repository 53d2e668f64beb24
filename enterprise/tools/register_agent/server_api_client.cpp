/*
 * Runs the OAuth2 device flow with libcurl transports: it learns two endpoints from the OpenID
 * configuration, posts a form to the first for a device code and polls the second for a token. The
 * endpoints are kept in members, so the device request and the poll fetch the configuration
 * themselves only while theirs is empty. A failed HTTP status is not an exception: each exchange
 * returns the reply and its caller reads the code. The options are completed in the constructor
 * and shared by the transports made later.
 */
#include "enterprise/tools/register_agent/server_api_client.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "enterprise/common/http/url_escape.h"
#include "enterprise/common/strings/utf8.h"

namespace {

constexpr char kSource[] = "enterprise/tools/register_agent/server_api_client";
constexpr uint32_t kDefaultInterval = 5;  // seconds, RFC 8628
constexpr uint32_t kSlowDownStep = 5;

// Milliseconds per poll second. It is read anew at each wait, so a change applies from the next
// wait on.
std::atomic<uint32_t> g_poll_second{1000};
std::string g_trust_store_for_test;  // empty: the TLS library's default trust store

bool IsSuccess(int64_t status) { return status >= 200 && status <= 299; }

HttpReply ReplyOf(const Http::Response& response) {
    return {static_cast<int32_t>(response.status),
            std::string(response.body.begin(), response.body.end())};
}

// The body is sent as given, so callers must have escaped each value before joining the fields.
Http::Request FormRequest(const std::string& body) {
    Http::Request request;
    request.headers["Content-Type"] = "application/x-www-form-urlencoded";
    request.body.assign(body.begin(), body.end());
    return request;
}

}  // namespace

namespace detail {
void SetPollSecondForTest(uint32_t milliseconds) {
    g_poll_second = milliseconds == 0 ? 1000 : milliseconds;
}
void SetTrustStoreForTest(const std::string& ca_file) { g_trust_store_for_test = ca_file; }
}  // namespace detail

ServerApiClient::ServerApiClient(const RegistrationEndpoint& endpoint,
                                 const HttpProxySettings* proxy)
    : options_(std::make_shared<Http::Curl::GlobalOptions>()),
      url_(endpoint.url),
      port_(endpoint.port) {
    // The defaults are loaded first so that the settings below override them; in another order
    // they could undo the TLS checks.
    options_->LoadDefaults();
    // The test store is read only here, so it must be set before the client is constructed.
    options_->SetCACertificatesLocation(g_trust_store_for_test);
    // For libcurl, 2 means that the certificate must match the host name.
    options_->SetVerifyHost(2);
    options_->SetVerifyPeer(1);
    options_->SetTimeout(120);
    // The endpoints come from the server's replies: no other scheme may read local files,
    // reach local services or send the device code in clear, also not through a redirect.
    options_->SetHttpsOnly(true);
    if (proxy != nullptr)
        options_->SetProxy(proxy->host, proxy->port, proxy->login, proxy->password);
    component_ = std::make_unique<Http::Curl::TransportComponent>(options_);
    transport_ = component_->CreateTransport(endpoint, Http::Credentials{}, false);
}

// The transport goes before the component that made it.
ServerApiClient::~ServerApiClient() { transport_.reset(); }

std::unique_ptr<Http::Transport> ServerApiClient::EndpointTransport(const std::string& url) {
    return component_->CreateTransport(RegistrationEndpoint{url, 0}, Http::Credentials{}, false);
}

HttpReply ServerApiClient::GetAuthorizationServerMetadata() {
    Http::Request request;
    request.path = "/.well-known/openid-configuration";
    const HttpReply reply = ReplyOf(transport_->Get(request));
    // A failed reply leaves the stored endpoints as they were, so a later exchange that finds its
    // own empty asks again.
    if (IsSuccess(reply.code)) {
        const auto site = COMMON_ERROR_SITE(kSource, "GetAuthorizationServerMetadata", 71);
        const Json::Value root = ParseRequiredJsonReply(reply.body, site);
        device_authorization_endpoint_ =
            ReadTextMember(root, "device_authorization_endpoint", site);
        token_endpoint_ = ReadTextMember(root, "token_endpoint", site);
    }
    return reply;
}

HttpReply ServerApiClient::GetDeviceAuthorizationData(const std::string& client_id,
                                                      const std::string& scope,
                                                      const std::u16string& display_name,
                                                      DeviceAuthorizationData& data) {
    if (device_authorization_endpoint_.empty()) {
        HttpReply metadata = GetAuthorizationServerMetadata();
        // The configuration's failed reply becomes the result of this call, and `data` stays
        // untouched.
        if (!IsSuccess(metadata.code)) return metadata;
    }
    const std::unique_ptr<Http::Transport> transport =
        EndpointTransport(device_authorization_endpoint_);
    // The display name becomes UTF-8 before escaping, as percent-encoding works on bytes. Without
    // escaping, an '&' in a value would start a new field.
    const Http::Request request =
        FormRequest("client_id=" + Http::UrlEscape(client_id) + "&scope=" + Http::UrlEscape(scope) +
                    "&display_name=" + Http::UrlEscape(Common::ConvertToUtf8(display_name)));
    const HttpReply reply = ReplyOf(transport->Post(request));
    if (IsSuccess(reply.code)) {
        const auto site = COMMON_ERROR_SITE(kSource, "GetDeviceAuthorizationData", 112);
        const Json::Value root = ParseRequiredJsonReply(reply.body, site);
        // Filled aside and assigned at the end: a member of the wrong type throws midway and must
        // not leave `data` half written.
        DeviceAuthorizationData read;
        read.device_code = ReadTextMember(root, "device_code", site);
        read.user_code = ReadTextMember(root, "user_code", site);
        read.verification_uri = ReadTextMember(root, "verification_uri", site);
        read.verification_uri_complete = ReadTextMember(root, "verification_uri_complete", site);
        read.expires_in = ReadUnsignedMember(root, "expires_in", site);
        read.interval = ReadUnsignedMember(root, "interval", site);
        data = read;
    }
    return reply;
}

HttpReply ServerApiClient::PollDeviceAuthorizationResult(const std::string& client_id,
                                                         const std::string& device_code,
                                                         uint32_t interval, Common::Event& cancel,
                                                         int32_t& status, std::string& token) {
    // Set before anything can return or throw, so that every exit not marked otherwise below
    // counts as a failure.
    status = kPollFailed;
    if (token_endpoint_.empty()) {
        HttpReply metadata = GetAuthorizationServerMetadata();
        if (!IsSuccess(metadata.code)) return metadata;
    }
    const std::unique_ptr<Http::Transport> transport = EndpointTransport(token_endpoint_);
    const Http::Request request =
        FormRequest("grant_type=urn:ietf:params:oauth:grant-type:device_code&device_code=" +
                    Http::UrlEscape(device_code) + "&client_id=" + Http::UrlEscape(client_id));
    // Grows for the whole poll and never shrinks: from 5, two "slow_down" replies make it 15.
    uint32_t wait_seconds = interval == 0 ? kDefaultInterval : interval;
    bool pending_seen = false;
    const auto site = COMMON_ERROR_SITE(kSource, "PollDeviceAuthorizationResult", 160);
    for (;;) {
        HttpReply reply = ReplyOf(transport->Post(request));
        if (reply.code == 200) {
            token = ReadTextMember(ParseRequiredJsonReply(reply.body, site), "access_token", site);
            status = kPollTokenAcquired;
            return reply;
        }
        // Only a 400 can carry a reason to go on polling; other codes end the poll as failed.
        if (reply.code != 400) return reply;
        const Json::Value root = ParseJsonReply(reply.body);
        // An empty or non-JSON 400 body ends the poll without throwing, unlike a 200, whose body
        // must parse.
        if (root.isNull()) return reply;
        const std::string error = ReadTextMember(root, "error", site);
        if (error == "authorization_pending" || error == "slow_down") {
            pending_seen = true;
            if (error == "slow_down") wait_seconds += kSlowDownStep;
            // The product is taken in 64 bits: 5 seconds give 5000 ms, but from 4294968 seconds on
            // it would wrap in 32 bits. The wait doubles as the cancellation check, so `cancel`
            // ends it early.
            if (cancel.Wait(static_cast<uint32_t>(
                    std::min<uint64_t>(uint64_t{wait_seconds} * g_poll_second, 0xFFFFFFFEu)))) {
                status = kPollCancelled;
                return reply;
            }
            continue;
        }
        // After a pending answer the same request was once accepted, so "invalid_request" then
        // means that the code is no longer known. As a first answer it stays kPollFailed, as does
        // a refusal such as "access_denied".
        if (error == "expired_token" || (error == "invalid_request" && pending_seen))
            status = kPollExpired;
        return reply;
    }
}
