/*
 * Joins URL, path and escaped query: path "/a" with x=1 and y=2 ends in "/a?x=1&y=2". The path
 * itself is not escaped.
 */
#include "enterprise/common/http/request_url.h"

#include "enterprise/common/http/url_escape.h"

namespace Http {
namespace Curl {

std::string BuildRequestUrl(const std::string& url, const Request& request) {
    std::string result = url + request.path;
    char separator = '?';
    for (const auto& [name, value] : request.query) {
        result += separator;
        separator = '&';
        result += UrlEscape(name) + '=' + UrlEscape(value);
    }
    return result;
}

}  // namespace Curl
}  // namespace Http
