// The readers of the registration server's replies and of the registration tool's
// "code;json" output. Checked: nothing but Common::Error leaves a member read, a dump starts
// with the code's line and masks every secret of a parsed reply, and the split keeps the text
// after the first ";" whole.
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "enterprise/tools/register_agent/json_reply.h"

namespace {

const Common::ErrorSite kSite = COMMON_ERROR_SITE("fuzz/json_reply_fuzz", "Read", 1);

void ReadMembers(const Json::Value& root) {
    for (const char* name : {"device_code", "user_code", "access_token", "error", "interval",
                             "expires_in", "token_endpoint"}) {
        try {
            (void)ReadTextMember(root, name, kSite);
        } catch (const Common::Error&) {
        }
        try {
            (void)ReadUnsignedMember(root, name, kSite);
        } catch (const Common::Error&) {
        }
    }
}

// In the dump read back, every secret member that holds no object or array is stars only.
void CheckSecretsMasked(const Json::Value& value) {
    if (value.isArray()) {
        for (const Json::Value& item : value) CheckSecretsMasked(item);
        return;
    }
    if (!value.isObject()) return;
    for (const std::string& name : value.getMemberNames()) {
        const Json::Value& member = value[name];
        const bool secret = name == "device_code" ||
                            (name.size() >= 6 && name.compare(name.size() - 6, 6, "_token") == 0);
        if (secret && !member.isObject() && !member.isArray() &&
            (!member.isString() || member.asString().find_first_not_of('*') != std::string::npos))
            std::abort();
        CheckSecretsMasked(member);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto [code, rest] = SplitCodeAndText(text);
    if (text.find(';') == std::string::npos ? (code != 0 || rest != text)
                                            : text.substr(text.size() - rest.size()) != rest)
        std::abort();

    for (const std::string* body : {&text, &rest}) {
        const Json::Value root = ParseJsonReply(*body);
        ReadMembers(root);
        const std::string dump = DumpHttpResponse({200, *body});
        if (dump.compare(0, 4, "200\n") != 0) std::abort();
        if (!root.isNull()) CheckSecretsMasked(ParseJsonReply(dump.substr(4)));
        try {
            ReadMembers(ParseRequiredJsonReply(*body, kSite));
        } catch (const Common::Error&) {
        }
    }
    return 0;
}
