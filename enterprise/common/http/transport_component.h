// Http::Curl::TransportComponent: the curl transport factory as a component (id 583, "Curl
// HTTP transport factory", version 1) over one shared options record.
#pragma once

#include <memory>

#include "core/common/component.h"
#include "enterprise/common/http/curl_global_options.h"
#include "enterprise/common/http/curl_transport_factory.h"

namespace Http {
namespace Curl {

constexpr uint32_t kTransportComponentId = 583;

class TransportComponent : public Core::SimpleComponentBase, public Http::TransportFactory {
public:
    // The caller keeps its own share of `options` and may have filled it before.
    explicit TransportComponent(std::shared_ptr<GlobalOptions> options);

    // With `reload`, the registry defaults are read into the shared record first, so that
    // transports made earlier see them in their next request.
    std::unique_ptr<Http::Transport> CreateTransport(const RegistrationEndpoint& endpoint,
                                                     const Credentials& credentials,
                                                     bool reload) override;
    std::unique_ptr<Http::Transport> CreateTransport(const RegistrationEndpoint& endpoint,
                                                     const std::string& token,
                                                     bool reload) override;

private:
    std::shared_ptr<GlobalOptions> options_;
    Curl::TransportFactory factory_;
};

}  // namespace Curl
}  // namespace Http
