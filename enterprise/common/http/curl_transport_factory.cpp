/*
 * Creates curl transports that all hold the same options record. When asked to reload, it rereads
 * the record from the registry before making the transport, so existing transports also use the
 * new values from their next request on.
 */
#include "enterprise/common/http/curl_transport_factory.h"

#include <utility>

#include "enterprise/common/http/curl_transport.h"

namespace Http {
namespace Curl {

TransportFactory::TransportFactory(std::shared_ptr<GlobalOptions> options)
    : options_(std::move(options)) {}

void TransportFactory::Reload(bool reload) {
    // Without a record there is nothing to reload, and the request is ignored.
    if (reload && options_) options_->LoadDefaults();
}

std::unique_ptr<Http::Transport> TransportFactory::CreateTransport(
    const RegistrationEndpoint& endpoint, const Credentials& credentials, bool reload) {
    Reload(reload);
    return std::make_unique<Transport>(endpoint, credentials, options_);
}

std::unique_ptr<Http::Transport> TransportFactory::CreateTransport(
    const RegistrationEndpoint& endpoint, const std::string& token, bool reload) {
    Reload(reload);
    return std::make_unique<Transport>(endpoint, token, options_);
}

}  // namespace Curl
}  // namespace Http
