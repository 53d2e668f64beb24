#include "enterprise/common/http/request_url.h"

#include <curl/curl.h>

namespace Http {
namespace Curl {
namespace {

void AppendEscaped(std::string& out, CURL* handle, const std::string& text) {
    char* escaped = curl_easy_escape(handle, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) throw std::bad_alloc();
    out += escaped;
    curl_free(escaped);
}

}  // namespace

std::string BuildRequestUrl(CURL* handle, const std::string& url, const Request& request) {
    std::string result = url + request.path;
    char separator = '?';
    for (const auto& [name, value] : request.query) {
        result += separator;
        separator = '&';
        AppendEscaped(result, handle, name);
        result += '=';
        AppendEscaped(result, handle, value);
    }
    return result;
}

}  // namespace Curl
}  // namespace Http
