/*
 * Parses JSON replies, reads single members from them and writes replies out for display with
 * their secrets masked. A reply can be parsed leniently, where failure gives a null value, or
 * strictly, where it throws. The member readers accept a null root and treat it like a missing
 * member, giving an empty text or 0, so a leniently parsed reply can go straight to them; a member
 * of the wrong type throws kReplyNotJsonError.
 */
#include "enterprise/tools/register_agent/json_reply.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <sstream>

#include "enterprise/common/strings/decimal.h"

namespace {

bool ParseJson(const std::string& text, Json::Value& root, std::string& errors) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    // Comments are accepted but dropped, so they do not come back when the value is written out
    // again.
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
}

[[noreturn]] void ThrowMemberType(const char* name, const char* expected,
                                  const Common::ErrorSite& site) {
    const std::string text =
        std::string("The reply member '") + name + "' is not " + expected + ".";
    throw Common::Error(kReplyNotJsonError, text.c_str(), site);
}

// Returns a reference into the root, or to a static null value when the member is missing, so the
// root must outlive the result. A root that is neither null nor an object throws.
const Json::Value& Member(const Json::Value& root, const char* name, const char* expected,
                          const Common::ErrorSite& site) {
    static const Json::Value kNull;
    if (root.isNull()) return kNull;
    if (!root.isObject()) ThrowMemberType(name, expected, site);
    const Json::Value* member = root.find(name, name + std::char_traits<char>::length(name));
    return member != nullptr ? *member : kNull;
}

// Matches "device_code" and names that end in "_token", such as "access_token", but not
// "token_type". The size test keeps the subtraction from wrapping around for short names.
bool IsSecretName(const std::string& name) {
    const std::string token = "_token";
    return name == "device_code" ||
           (name.size() >= token.size() &&
            name.compare(name.size() - token.size(), token.size(), token) == 0);
}

void MaskSecrets(Json::Value& value) {
    if (value.isArray()) {
        for (Json::Value& item : value) MaskSecrets(item);
        return;
    }
    if (!value.isObject()) return;
    // The names are a copy, so members can be replaced during the loop.
    for (const std::string& name : value.getMemberNames()) {
        Json::Value& member = value[name];
        if (IsSecretName(name) && !member.isObject() && !member.isArray()) {
            const std::string text =
                member.isString() ? member.asString() : member.toStyledString();
            // The mask is as long as the value's text: the number 12345 is styled as six
            // characters with its line feed and becomes five asterisks.
            const size_t length = member.isString() ? text.size() : text.size() - 1;  // "\n"
            member = std::string(length, '*');
        } else {
            MaskSecrets(member);
        }
    }
}

}  // namespace

Json::Value ParseJsonReply(const std::string& text) {
    Json::Value root;
    std::string errors;
    // A failed parse may leave part of a value in the root, so a new null value is returned
    // instead.
    if (text.empty() || !ParseJson(text, root, errors)) return Json::Value();
    return root;
}

Json::Value ParseRequiredJsonReply(const std::string& text, const Common::ErrorSite& site) {
    Json::Value root;
    std::string errors;
    if (!ParseJson(text, root, errors))
        throw Common::Error(kReplyNotJsonError, errors.c_str(), site);
    return root;
}

std::string ReadTextMember(const Json::Value& root, const char* name,
                           const Common::ErrorSite& site) {
    const Json::Value& member = Member(root, name, "a text", site);
    if (member.isNull()) return std::string();
    if (member.isString()) return member.asString();
    // A boolean is taken as its word; numbers, arrays and objects throw.
    if (member.isBool()) return member.asBool() ? "true" : "false";
    ThrowMemberType(name, "a text", site);
}

uint32_t ReadUnsignedMember(const Json::Value& root, const char* name,
                            const Common::ErrorSite& site) {
    const Json::Value& member = Member(root, name, "an unsigned number", site);
    if (member.isNull()) return 0;
    if (member.isBool()) return member.asBool() ? 1 : 0;
    if (member.isNumeric()) {
        const double number = member.asDouble();
        if (member.isUInt()) return member.asUInt();
        // Whole numbers in range have returned above, 3.0 among them. A fraction is cut, 3.7
        // giving 3, and the bounds keep the conversion defined. What is left, such as -1 or
        // 4294967296, throws.
        if (!member.isIntegral() && number >= 0 && number < 4294967296.0)
            return static_cast<uint32_t>(number);
    }
    ThrowMemberType(name, "an unsigned number", site);
}

std::string DumpHttpResponse(const HttpReply& reply) {
    std::string dump = std::to_string(reply.code) + "\n";
    Json::Value root = ParseJsonReply(reply.body);
    // An empty body, or one that is not JSON, follows the status code as it came.
    if (root.isNull()) return dump + reply.body;
    MaskSecrets(root);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    // The styled stream writer ends the value with a line feed; the builder's writer does not.
    return dump + Json::writeString(builder, root) + "\n";
}

// Only the first semicolon separates: "12;disk;full" gives 12 and "disk;full". Without one, the
// code is 0 and the whole text is kept.
std::pair<uint32_t, std::string> SplitCodeAndText(const std::string& text) {
    const size_t separator = text.find(';');
    if (separator == std::string::npos) return {0, text};
    uint32_t code = 0;
    Common::DecimalToUInt32(text.substr(0, separator).c_str(), code);
    return {code, text.substr(separator + 1)};
}
