/*
 * Builds the two-record error chain of a failed transfer. The static tables describe the head
 * record's parameters, MakeTransferError supplies the values in the same order, and libcurl's
 * result is hung below as the cause.
 */
#include "enterprise/common/http/transfer_error.h"

#include "core/common/error_parameters.h"
#include "core/common/messages.h"

namespace Http {
namespace Curl {
namespace {

constexpr uint32_t kTransferErrorMessage = 4230;

const Common::ErrorParameter kTransferParameters[] = {{"requestType", false}, {"uri", false}};
// The order must match the integer values passed in MakeTransferError: port first, then the
// libcurl result.
const char* const kTransferIntegers[] = {"port", "curlResult"};
const Common::ErrorParameterKind kTransferKind = {
    kTransferParameters, 2, "requestType,uri,port,curlResult,$module", kTransferIntegers, 2};

}  // namespace

Common::Error MakeTransferError(const char* method, const std::string& uri, int32_t port,
                                int curl_result, const char* curl_text) {
    const auto site =
        COMMON_ERROR_SITE("enterprise/common/http/curl_transport", "PerformRequest", 212);
    Common::Error error = Common::MakeParameterError<kTransferKind>(
        kTransferErrorCode, Common::GetMessageText(kTransferErrorMessage), {method, uri.c_str()},
        {static_cast<uint64_t>(static_cast<int64_t>(port)), static_cast<uint64_t>(curl_result)},
        site);
    // MakeLong puts the facility in the upper 16 bits, so result 28 gives code 0x226001c.
    const Common::Error cause(
        Common::MakeLong(kCurlResultFacility, 0) + static_cast<uint32_t>(curl_result), curl_text,
        site);
    error.SetCause(cause);
    return error;
}

}  // namespace Curl
}  // namespace Http
