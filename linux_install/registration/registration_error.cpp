// The error box of a failed registration: a header by the tool's exit status, and the details
// the tool wrote.
#include "linux_install/registration/registration_error.h"

#include "core/common/messages.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/tools/register_agent/json_reply.h"
#include "enterprise/zvs/zvs_helpers/agent_host.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/registration/register_helper.h"
#include "linux_install/registration/registration_texts.h"

namespace {

constexpr uint32_t kMsgRegistrationFailed = 3658;
constexpr uint32_t kMsgServiceUnreachable = 4127;
constexpr uint32_t kMsgServerUnreachable = 4128;
constexpr uint32_t kMsgWrongCredentials = 3661;
constexpr uint32_t kMsgClose = 340;

// A member read as text; a member that holds no text (a number, an array, an object) counts as
// empty, so that such an error gives way to one that has a text.
std::string TextOf(const Json::Value& error, const char* name) {
    // A member of the wrong type is no failure of its own here: the caught error turns it into
    // empty text, so callers need to test only for an empty string.
    try {
        return ReadTextMember(error, name,
                              COMMON_ERROR_SITE("linux_install/registration/"
                                                "registration_error",
                                                "TextOf", __LINE__));
    } catch (const Common::Error&) {
        return "";
    }
}

std::string Formatted(uint32_t message, const std::vector<TextFormat::Value>& values) {
    return Common::ConvertToUtf8(FormatCatalogMessage(message, values));
}

}  // namespace

// Recurses to the innermost "suberror" first and hands the result back outwards. With texts "a",
// none and "c" from the outside in, "c" wins; if the innermost has no text either, the middle one
// is returned to the outer call, found empty and replaced by "a". The outermost error comes back
// even when it has no text itself. The result refers into the caller's JSON tree, so that tree
// must outlive it.
const Json::Value& ReadErrorJsonChain(const Json::Value& error) {
    // The lookup is valid only on an object, and a "suberror" may be a plain string or number. The
    // 8 is the length of the name, as find takes a begin and an end pointer.
    const Json::Value* suberror =
        error.isObject() ? error.find("suberror", "suberror" + 8) : nullptr;
    if (suberror == nullptr || suberror->isNull()) return error;
    const Json::Value& deeper = ReadErrorJsonChain(*suberror);
    return TextOf(deeper, "text").empty() ? error : deeper;
}

std::string ExtractRegistrationErrorDetails(const std::string& output) {
    const auto [code, text] = SplitCodeAndText(output);
    // This code is settled before any parsing, so the box then shows its header without details.
    if (code == 500) return "";
    const Json::Value root = ParseJsonReply(text);
    if (root.isNull()) return "";
    // Here the raw text is returned, not the parsed value: a reply of "denied" in JSON quotes
    // keeps its quotes.
    if (!root.isObject()) return text;
    std::string details = TextOf(root, "error_description");
    if (!details.empty()) return details;
    const Json::Value* origin = root.find("origin", "origin" + 6);
    if (origin == nullptr || origin->isNull()) return "";
    // TextOf returns a string of its own, so nothing refers to `root` once it is destroyed here.
    return TextOf(ReadErrorJsonChain(*origin), "text");
}

// Chooses the header and the details separately. Statuses 1 and 2 show the tool's output as it
// came, 3 and 5 show what can be extracted from its JSON, and 4 replaces the output with a catalog
// text.
void RegisterHelper::ShowRegistrationError(const std::string& address, int32_t status,
                                           const std::string& output) {
    std::string header = ConsoleMessage(kMsgRegistrationFailed);
    std::string details;
    switch (status) {
        case 0:
            return;
        case 1:
            details = output;
            break;
        case 2: {
            const std::u16string port = BytesToUtf16(std::to_string(GetHttpServerPortNumber()));
            header = Formatted(kMsgServiceUnreachable, {port, port});
            details = output;
            break;
        }
        case 3:
        case 5:
            header = Formatted(kMsgServerUnreachable, {BytesToUtf16(address)});
            details = ExtractRegistrationErrorDetails(output);
            break;
        case 4:
            details = ConsoleMessage(kMsgWrongCredentials);
            break;
        // Any other status, such as -1 for a tool that could not be run, keeps the general header
        // and has no details.
        default:
            break;
    }
    InstallerLog::Info("Showing registration error message with header:\n%s\ndetails:\n%s",
                       header.c_str(), details.c_str());
    ShowErrorWithDetails(header.c_str(), details.empty() ? nullptr : details.c_str(),
                         ConsoleMessage(kMsgClose));
}
