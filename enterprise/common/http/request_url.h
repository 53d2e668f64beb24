// The URL of a request: endpoint URL, path, and the query escaped in its map's order.
#pragma once

#include <string>

#include "enterprise/common/http/http_types.h"

namespace Http {
namespace Curl {

// url + path, then "?" or "&", escaped name, "=", escaped value for each query entry.
std::string BuildRequestUrl(const std::string& url, const Request& request);

}  // namespace Curl
}  // namespace Http
