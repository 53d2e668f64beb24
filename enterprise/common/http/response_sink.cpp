/*
 * Turns the raw chunks libcurl hands over into an Http::Response: body bytes are appended as they
 * arrive, and header lines are split at their first colon.
 */
#include "enterprise/common/http/response_sink.h"

#include <string>

#include "enterprise/common/http/http_types.h"

namespace Http {
namespace Curl {

size_t AppendResponseBody(char* data, size_t size, size_t count, void* response) {
    const size_t length = size * count;
    auto& body = static_cast<Response*>(response)->body;
    body.insert(body.end(), data, data + length);
    return length;
}

size_t CollectResponseHeader(char* data, size_t size, size_t count, void* response) {
    const size_t length = size * count;
    // The data has no terminating NUL, so the length must bound the copy.
    const std::string line(data, length);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return length;
    const std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    if (name == "Set-Cookie") {
        const size_t semicolon = value.find(';');
        // Keeping the ";" lets the append below join cookies: " a=1; Path=/" and " b=2; Secure"
        // give " a=1; b=2;".
        if (semicolon != std::string::npos) value.resize(semicolon + 1);
    }
    static_cast<Response*>(response)->headers[name] += value;
    return length;
}

}  // namespace Curl
}  // namespace Http
