// Http::Curl::Transport: a transport over the libcurl easy interface. Every operation runs on a
// fresh easy handle under HttpRequestMutex.
#pragma once

#include <memory>
#include <string>

#include "enterprise/common/http/curl_global_options.h"
#include "enterprise/common/http/transport.h"

namespace Http {
namespace Curl {

class Transport : public Http::Transport {
public:
    // `options` may be null: then no option of the record is applied.
    Transport(const RegistrationEndpoint& endpoint, const Credentials& credentials,
              std::shared_ptr<GlobalOptions> options);
    Transport(const RegistrationEndpoint& endpoint, const std::string& token,
              std::shared_ptr<GlobalOptions> options);

    Response Head(const Request& request) override;
    Response Get(const Request& request) override;
    Response Post(const Request& request) override;
    Response PostMultipart(const Request& request, const FilePart& part) override;
    Response Put(const Request& request) override;
    Response Delete(const Request& request) override;
    Response Patch(const Request& request) override;

private:
    enum class Method { kHead, kGet, kPost, kPostMultipart, kPut, kDelete, kPatch };
    Response ExecuteRequest(Method method, const Request& request, const FilePart* part);

    std::string url_;
    int32_t port_;
    std::u16string user_;
    std::u16string password_;
    std::string token_;
    std::shared_ptr<GlobalOptions> options_;
};

}  // namespace Curl
}  // namespace Http
