/*
 * Offers the curl transport factory through the component framework and forwards both kinds of
 * creation request to factory_, which works on the options record shared through options_.
 */
#include "enterprise/common/http/transport_component.h"

#include <utility>

namespace Http {
namespace Curl {

// The member options_ is declared before factory_ and so is set first; factory_ must take the
// member, because the parameter has been moved from by then.
TransportComponent::TransportComponent(std::shared_ptr<GlobalOptions> options)
    : SimpleComponentBase(kTransportComponentId, "Curl HTTP transport factory", 1),
      options_(std::move(options)),
      factory_(options_) {
    AddComponentInterface<Http::TransportFactory>(this);
    AddComponentInterface<ComponentManagement::Component>(this);
}

std::unique_ptr<Http::Transport> TransportComponent::CreateTransport(
    const RegistrationEndpoint& endpoint, const Credentials& credentials, bool reload) {
    return factory_.CreateTransport(endpoint, credentials, reload);
}

std::unique_ptr<Http::Transport> TransportComponent::CreateTransport(
    const RegistrationEndpoint& endpoint, const std::string& token, bool reload) {
    return factory_.CreateTransport(endpoint, token, reload);
}

}  // namespace Curl
}  // namespace Http
