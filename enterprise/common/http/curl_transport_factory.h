// Http::Curl::TransportFactory: makes curl transports that share one options record.
#pragma once

#include <memory>

#include "enterprise/common/http/curl_global_options.h"
#include "enterprise/common/http/transport.h"

namespace Http {
namespace Curl {

class TransportFactory : public Http::TransportFactory {
public:
    // `options` may be null: its transports then apply no options.
    explicit TransportFactory(std::shared_ptr<GlobalOptions> options);

    std::unique_ptr<Http::Transport> CreateTransport(const RegistrationEndpoint& endpoint,
                                                     const Credentials& credentials,
                                                     bool reload) override;
    std::unique_ptr<Http::Transport> CreateTransport(const RegistrationEndpoint& endpoint,
                                                     const std::string& token,
                                                     bool reload) override;

private:
    void Reload(bool reload);

    std::shared_ptr<GlobalOptions> options_;
};

}  // namespace Curl
}  // namespace Http
