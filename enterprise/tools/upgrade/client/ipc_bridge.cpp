/*
 * Sorts the upgrade tool's JSON messages by "CtrlType" and turns each into one typed call on the
 * caller's control. The Read helpers return false for a field that is absent or of the wrong kind,
 * and OnMessage then drops the message, except where the field is optional. A completion takes its
 * own path, because it names no action and its error must also reach the trap, which keeps it for
 * the tool's final result. Nothing is remembered from one message to the next.
 */
#include "enterprise/tools/upgrade/client/ipc_bridge.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/common/error_serialization.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/base64_decode.h"

namespace EnterpriseUpgrade {

namespace {

// The numbers are the tool's own message codes. ReadCtrlType checks only the two ends, so the
// values must stay without gaps, and 0 must stay free to mean an unknown type.
enum CtrlType : uint32_t {
    kCompletion = 1,
    kMessage = 2,
    kProgress = 3,
    kIssue = 4,
    kScheduling = 5,
    kSchedulingSkipped = 6,
    kInInterest = 7,
    kOutOfInterest = 8,
};

// Null when the member is absent, which differs from a member that holds JSON null. The pointer is
// into `message` and lives no longer than it. JsonCpp accepts this lookup only on an object or
// null, which is what JsonStream passes on.
const Json::Value* Member(const Json::Value& message, const char* name) {
    return message.find(name, name + std::strlen(name));
}

// A member that the JSON library converts to text.
bool ReadText(const Json::Value& message, const char* name, std::string& text) {
    // Numbers and booleans pass as text too, and JSON null gives an empty text; arrays and objects
    // fail.
    const Json::Value* value = Member(message, name);
    if (value == nullptr || !value->isConvertibleTo(Json::stringValue)) return false;
    text = value->asString();
    return true;
}

// A member that the JSON library converts to an unsigned 32-bit integer.
bool ReadUnsigned(const Json::Value& message, const char* name, uint32_t& number) {
    const Json::Value* value = Member(message, name);
    // Checked first because asUInt throws for what it cannot convert. Null reads as 0, true as 1
    // and 3.7 as 3; -1 and the text "3" fail.
    if (value == nullptr || !value->isConvertibleTo(Json::uintValue)) return false;
    number = value->asUInt();
    return true;
}

// 1 to 8, else 0.
uint32_t ReadCtrlType(const Json::Value& message) {
    uint32_t type = 0;
    if (!ReadUnsigned(message, "CtrlType", type) || type < kCompletion || type > kOutOfInterest)
        return 0;
    return type;
}

bool ReadAction(const Json::Value& message, ActionRecord& action) {
    return ReadText(message, "Action", action.action) &&
           ReadText(message, "Workflow", action.workflow);
}

bool ReadDetails(const Json::Value& message, std::u16string& details) {
    std::string text;
    if (!ReadText(message, "Details", text)) return false;
    // The conversion's result is not checked: only an absent or unconvertible member drops the
    // message.
    static_cast<void>(Common::Utf8ToUtf16(details, text.data(), text.size()));
    return true;
}

bool ReadProgress(const Json::Value& message, ProgressRecord& progress) {
    return ReadUnsigned(message, "ProgressCurrent", progress.current) &&
           ReadUnsigned(message, "ProgressTotal", progress.total);
}

// The status of an action that is out of interest: 0, 1 or 2.
bool ReadCompletionStatus(const Json::Value& message, uint32_t& status) {
    // Status 3, interrupted, belongs to completions alone and fails here, as does an absent
    // status.
    return ReadUnsigned(message, "CompletionStatus", status) && status <= kCompletionFailed;
}

// The bytes of strict standard base64 (padding required); none for an invalid text.
std::vector<uint8_t> DecodeBase64Payload(const std::string& text) {
    // Room for at least three bytes per four characters, and never zero: 8 characters give 30 / 4
    // = 7 for at most 6 bytes, and an empty text gives 1. The resize below cuts it to what was
    // decoded.
    std::vector<uint8_t> bytes((3 * text.size() + 6) / 4);
    const uint8_t* end = Base64DecodeRange(bytes.data(), text.data(), text.data() + text.size(),
                                           Common::kBase64StandardDecodeTable, true);
    bytes.resize(end == nullptr ? 0 : end - bytes.data());
    return bytes;
}

// A payload that decodes replaces `error`. True when `error` then holds a failure.
bool ReadErrorPayload(const Json::Value& message, Common::Error& error) {
    std::string text;
    if (ReadText(message, "ErrorPayload", text)) {
        const std::vector<uint8_t> bytes = DecodeBase64Payload(text);
        // The size check guards the narrowing to 32 bits. A payload that yields no bytes leaves
        // `error` as the caller passed it.
        if (!bytes.empty() && bytes.size() <= UINT32_MAX)
            error = Common::DeserializeError(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    return error.Failed();
}

// False when the message is to be dropped: a status outside 0-3, or status 2 without an error.
bool ReadCompletion(const Json::Value& message, uint32_t& status, Common::Error& error) {
    status = kCompletionSucceeded;
    error = Common::Error();
    const Json::Value* value = Member(message, "CompletionStatus");
    // A completion without a status is a success.
    if (value == nullptr) return true;
    if (!value->isConvertibleTo(Json::uintValue)) {
        // A text (or any other non-number) counts as success; a number that no unsigned 32-bit
        // status holds (negative, too large) is as unknown as status 7.
        return !value->isNumeric();
    }
    // Null arrives here as 0 and true as 1, since the library converts both.
    switch (value->asUInt()) {
        case kCompletionSucceeded:
            return true;
        case kCompletionSomeFailed:
            status = kCompletionSomeFailed;
            error = MakeUpgradeError(kErrorSomeActionsFailed,
                                     COMMON_ERROR_SITE(kIpcBridgeSource, "ReadCompletion", 105));
            return true;
        case kCompletionFailed:
            status = kCompletionFailed;
            // Without a failure in the payload the message is dropped, so the trap keeps the error
            // it had before.
            return ReadErrorPayload(message, error);
        case kCompletionInterrupted:
            status = kCompletionInterrupted;
            error = MakeUpgradeError(kErrorInterrupted,
                                     COMMON_ERROR_SITE(kIpcBridgeSource, "ReadCompletion", 113));
            return true;
        default:
            return false;
    }
}

}  // namespace

IpcBridge::IpcBridge(std::shared_ptr<IpcControl> control, IpcCompletionTrap* trap)
    : control_(std::move(control)), trap_(trap) {}

void IpcBridge::OnMessage(const Json::Value& message) {
    const uint32_t type = ReadCtrlType(message);
    if (type == kCompletion) {
        uint32_t status = 0;
        Common::Error error;
        if (!ReadCompletion(message, status, error)) return;
        control_->ReportCompletion(status, error);
        // Told of successes too: the empty error replaces the "unknown status" that the running
        // tool starts with. A later completion replaces an earlier one.
        trap_->OnCompletion(error);
        return;
    }
    ActionRecord action;
    // From here on every type needs both Action and Workflow.
    if (type == 0 || !ReadAction(message, action)) return;
    std::u16string details;
    Common::Error error;
    switch (type) {
        case kMessage:
            if (ReadDetails(message, details)) control_->ReportMessage(action, details);
            break;
        case kProgress: {
            ProgressRecord progress{};
            if (ReadProgress(message, progress)) control_->ReportProgress(action, progress);
            break;
        }
        case kIssue:
            // The error is the whole content of an issue, so one without a failure is not
            // reported.
            if (ReadErrorPayload(message, error)) control_->ReportIssue(action, error);
            break;
        case kScheduling:
            control_->ReportScheduling(action);
            break;
        case kSchedulingSkipped:
            // An absent or undecodable payload still gives a report, with an empty error.
            static_cast<void>(ReadErrorPayload(message, error));  // optional
            control_->ReportSchedulingSkipped(action, error);
            break;
        case kInInterest:
            if (ReadDetails(message, details)) control_->ReportInInterest(action, details);
            break;
        case kOutOfInterest: {
            uint32_t status = 0;
            if (!ReadCompletionStatus(message, status)) break;
            static_cast<void>(ReadErrorPayload(message, error));  // optional
            control_->ReportOutOfInterest(action, status, error);
            break;
        }
    }
}

}  // namespace EnterpriseUpgrade
