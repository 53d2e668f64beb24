// Readers of the registration server's replies and of the registration tool's "code;json"
// output.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/common/error.h"

struct HttpReply {
    int32_t code = 0;  // the HTTP status of the last reply
    std::string body;
};

constexpr uint32_t kReplyNotJsonError = 0xAC0004;

// The root of the text parsed as JSON (comments allowed); the null value for empty text or
// text that does not parse.
Json::Value ParseJsonReply(const std::string& text);

// Parses a reply body that must be JSON; throws 0xAC0004 with the reader's description.
Json::Value ParseRequiredJsonReply(const std::string& text, const Common::ErrorSite& site);

// A member read as text: missing or null give "", true and false "true" and "false"; any other
// type, or a root that is not an object, throws 0xAC0004 naming the member.
std::string ReadTextMember(const Json::Value& root, const char* name,
                           const Common::ErrorSite& site);
// A member read as unsigned 32-bit: missing or null give 0, true and false 1 and 0, a number
// from 0 to 4294967295 its integral part; anything else throws 0xAC0004 naming the member.
uint32_t ReadUnsignedMember(const Json::Value& root, const char* name,
                            const Common::ErrorSite& site);

// The code, a line feed, and the body: as it is when it is not JSON, else written with an
// indentation of three blanks and every member named "..._token" or "device_code" masked as
// '*' repeated to the length of its text.
std::string DumpHttpResponse(const HttpReply& reply);

// "5;rest" gives {5, "rest"}; a text without ";" gives {0, text}.
std::pair<uint32_t, std::string> SplitCodeAndText(const std::string& text);
