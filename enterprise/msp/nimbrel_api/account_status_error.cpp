/*
 * Turns a failed HTTP status into a thrown error. A table pairs known statuses with an error code
 * and a message number, and a fallback row covers the rest; the error carries the status along
 * with the chosen code and text.
 */
#include <vector>

#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "enterprise/msp/nimbrel_api/nimbrel_api_client.h"
#include "text_format/message_format.h"

namespace {

struct StatusError {
    int64_t status;  // 0: any other status of 400 or more
    uint32_t code;
    uint32_t message;
};

// The row with status 0 must stay last, since the lookup starts from the last element as its
// fallback.
const StatusError kStatusErrors[] = {
    {401, 0x640002, 4231}, {403, 0x640006, 4232}, {423, 0x640005, 4233},
    {503, 0x640003, 4234}, {0, 0x640003, 4235},
};

const char* const kStatusIntegers[] = {"StatusCode"};
const Common::ErrorParameterKind kStatusKind = {nullptr, 0, "StatusCode,$module", kStatusIntegers,
                                                1};

}  // namespace

void MakeHttpStatusError(int64_t status, const Common::ErrorSite& site) {
    if (status < 400) return;
    const StatusError* entry = &kStatusErrors[std::size(kStatusErrors) - 1];
    for (const StatusError& candidate : kStatusErrors) {
        if (candidate.status == status) {
            entry = &candidate;
            break;
        }
    }
    std::u16string message = Common::GetMessageText(entry->message);
    // Only the fallback text is formatted with the status: 500 matches no row and goes into
    // message 4235, while 503 takes message 4234 as it is.
    if (entry->status == 0) {
        const TextFormat::Value value = status;
        message = TextFormat::CreateMessageFormat()->Format(message, &value, 1);
    }
    throw Common::MakeParameterError<kStatusKind>(entry->code, message.c_str(), {},
                                                  {static_cast<uint64_t>(status)}, site);
}
