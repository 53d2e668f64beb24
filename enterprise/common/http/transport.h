// Http::Transport: a connection to one server; Http::TransportFactory makes them.
#pragma once

#include <memory>
#include <string>

#include "core/common/noncopyable.h"
#include "enterprise/common/http/http_types.h"

namespace Http {

// Each operation blocks until the reply is complete. An HTTP status of 400 or more is a
// response, not a failure; a failed transfer throws Common::Error.
class Transport : private Common::NonCopyable {
public:
    virtual ~Transport() = default;
    virtual Response Head(const Request& request) = 0;
    virtual Response Get(const Request& request) = 0;
    virtual Response Post(const Request& request) = 0;
    virtual Response PostMultipart(const Request& request, const FilePart& part) = 0;
    virtual Response Put(const Request& request) = 0;
    virtual Response Delete(const Request& request) = 0;
    virtual Response Patch(const Request& request) = 0;
};

class TransportFactory : private Common::NonCopyable {
public:
    virtual ~TransportFactory() = default;
    // `reload`: read the option defaults from the registry again first.
    virtual std::unique_ptr<Transport> CreateTransport(const RegistrationEndpoint& endpoint,
                                                       const Credentials& credentials,
                                                       bool reload) = 0;
    // A transport that authenticates with the bearer token and never with basic credentials.
    virtual std::unique_ptr<Transport> CreateTransport(const RegistrationEndpoint& endpoint,
                                                       const std::string& token, bool reload) = 0;
};

}  // namespace Http
