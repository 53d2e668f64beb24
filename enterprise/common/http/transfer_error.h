// The error of a failed transfer: a head record 0x2470001 "HTTP transfer error" with the
// parameters requestType, uri, port and curlResult, caused by a record 0x2260000 + the libcurl
// result with libcurl's own error text.
#pragma once

#include <cstdint>
#include <string>

#include "core/common/error.h"

namespace Http {
namespace Curl {

constexpr uint32_t kTransferErrorCode = 0x2470001;
constexpr uint32_t kCurlResultFacility = 0x226;

Common::Error MakeTransferError(const char* method, const std::string& uri, int32_t port,
                                int curl_result, const char* curl_text);

}  // namespace Curl
}  // namespace Http
