/*
 * Exercises the helpers that turn an HTTP reply body into typed values and into loggable text.
 * Parsing comes in two forms, one that gives a null value on bad input and one that throws, and
 * the member readers then work on the parsed root. Failures are expected as Common::Error with
 * code 0xAC0004, carrying the site that the caller passed in. The remaining tests cover the dump
 * with masked secrets and the splitting of a numeric prefix from its text.
 */
#include "enterprise/tools/register_agent/json_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Passed to the throwing helpers; its function name "Read" is what the error's head must report.
const Common::ErrorSite kSite = COMMON_ERROR_SITE("tests/json_reply_test", "Read", 1);

TEST(JsonReply, ParsesJsonWithCommentsAndGivesNullOtherwise) {
    EXPECT_TRUE(ParseJsonReply("").isNull());
    EXPECT_TRUE(ParseJsonReply("not json").isNull());
    // An object cut off before its closing brace gives null too, not a partly filled object.
    EXPECT_TRUE(ParseJsonReply("{\"a\": 1").isNull());
    const Json::Value root = ParseJsonReply("/* note */ {\"a\": 1 // one\n}");
    ASSERT_TRUE(root.isObject());
    EXPECT_EQ(root["a"].asInt(), 1);
}

TEST(JsonReply, RequiredJsonThrowsTheReadersDescription) {
    try {
        (void)ParseRequiredJsonReply("<html>", kSite);
        // Reached only when nothing was thrown. ADD_FAILURE records the failure without throwing,
        // so the catch below can't swallow it.
        ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0xAC0004u);
        EXPECT_FALSE(error.GetText().empty());
        EXPECT_STREQ(error.GetHead()->function, "Read");
    }
}

TEST(JsonReply, ReadsMembersByTheirTypeRules) {
    // The numbers sit on the edges of the 32-bit range: 4294967295 is the largest value accepted
    // and 4294967296 the first refused. The real 7.9 is cut to 7, not rounded to 8.
    const Json::Value root = ParseJsonReply(
        R"({"s": "text", "n": null, "t": true, "f": false, "u": 4294967295, "r": 7.9,
            "i": 5, "neg": -1, "big": 4294967296, "str": "5", "arr": [1], "obj": {}})");
    EXPECT_EQ(ReadTextMember(root, "s", kSite), "text");
    EXPECT_EQ(ReadTextMember(root, "n", kSite), "");
    EXPECT_EQ(ReadTextMember(root, "missing", kSite), "");
    EXPECT_EQ(ReadTextMember(root, "t", kSite), "true");
    EXPECT_EQ(ReadTextMember(root, "f", kSite), "false");
    EXPECT_EQ(ReadUnsignedMember(root, "u", kSite), 4294967295u);
    EXPECT_EQ(ReadUnsignedMember(root, "r", kSite), 7u);
    EXPECT_EQ(ReadUnsignedMember(root, "i", kSite), 5u);
    EXPECT_EQ(ReadUnsignedMember(root, "t", kSite), 1u);
    EXPECT_EQ(ReadUnsignedMember(root, "f", kSite), 0u);
    EXPECT_EQ(ReadUnsignedMember(root, "n", kSite), 0u);
    EXPECT_EQ(ReadUnsignedMember(root, "missing", kSite), 0u);
    // A null root reads like an object without the member, so a failed lenient parse can be passed
    // straight to the readers.
    EXPECT_EQ(ReadTextMember(Json::Value(), "s", kSite), "");

    // Every other type is a clear error, never an escaping library exception.
    const std::pair<const char*, bool> kRefused[] = {
        {"i", true},    {"u", true},    {"arr", true},  {"obj", true},  {"neg", false},
        {"big", false}, {"str", false}, {"arr", false}, {"obj", false},
    };
    // The flag picks the reader. "arr" and "obj" appear twice since both readers refuse them,
    // while "i" and "u" are refused only as text: numbers aren't turned into strings, though
    // booleans are.
    for (const auto& [name, as_text] : kRefused) {
        SCOPED_TRACE(name);
        try {
            if (as_text) {
                (void)ReadTextMember(root, name, kSite);
            } else {
                (void)ReadUnsignedMember(root, name, kSite);
            }
            ADD_FAILURE() << "no error";
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), 0xAC0004u);
            // The error text is UTF-16, so the member name is widened character by character,
            // which is right for these ASCII names. The message must tell which member was wrong.
            EXPECT_NE(error.GetText().find(std::u16string(name, name + strlen(name))),
                      std::u16string::npos);
        }
    }
    // A reply whose top level is not an object has no members to read.
    EXPECT_THROW((void)ReadTextMember(ParseJsonReply("[1, 2]"), "s", kSite), Common::Error);
    EXPECT_THROW((void)ReadUnsignedMember(ParseJsonReply("12"), "s", kSite), Common::Error);
}

TEST(JsonReply, DumpsJsonStyledWithSecretsMasked) {
    // A body that isn't JSON follows the status code and a newline unchanged; a JSON body is
    // reindented and ends with a newline.
    EXPECT_EQ(DumpHttpResponse({502, "Bad gateway"}), "502\nBad gateway");
    EXPECT_EQ(DumpHttpResponse({204, ""}), "204\n");
    EXPECT_EQ(DumpHttpResponse({200, R"({"a":1,"b":["x"]})"}),
              "200\n{\n   \"a\" : 1,\n   \"b\" : \n   [\n      \"x\"\n   ]\n}\n");
    EXPECT_EQ(DumpHttpResponse({400, "\"pending\""}), "400\n\"pending\"\n");
    // A mask has one star per character: "abcd" becomes four stars. The number 123456 in the
    // nested object becomes a string of six, so masking reaches inner objects and values that
    // aren't strings. user_code and token_type stay readable.
    const std::string dump = DumpHttpResponse(
        {200, R"({"access_token": "abcd", "refresh_token": "xy", "device_code": "12345",
                  "user_code": "UC-1", "nested": {"id_token": 123456}, "token_type": "bearer"})"});
    EXPECT_NE(dump.find("\"access_token\" : \"****\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"refresh_token\" : \"**\""), std::string::npos);
    EXPECT_NE(dump.find("\"device_code\" : \"*****\""), std::string::npos);
    EXPECT_NE(dump.find("\"id_token\" : \"******\""), std::string::npos);
    EXPECT_NE(dump.find("\"user_code\" : \"UC-1\""), std::string::npos);
    EXPECT_NE(dump.find("\"token_type\" : \"bearer\""), std::string::npos);
    for (const char* secret : {"abcd", "12345", "123456"})
        EXPECT_EQ(dump.find(secret), std::string::npos) << secret;
}

TEST(JsonReply, SplitsCodeAndText) {
    struct Case {
        const char* text;
        uint32_t code;
        const char* rest;
    };
    // Only the first semicolon splits, so "12;a;b" gives 12 and "a;b". Without one, the whole text
    // is the rest and the code is 0. A prefix that doesn't start with a digit, as in "x7;y", also
    // gives 0, but is still removed.
    const Case kCases[] = {
        {"5;{\"a\":1}", 5, "{\"a\":1}"},
        {"no separator", 0, "no separator"},
        {";rest", 0, "rest"},
        {"12;a;b", 12, "a;b"},
        {"x7;y", 0, "y"},
        {"", 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const auto [code, rest] = SplitCodeAndText(c.text);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(rest, c.rest);
    }
}

}  // namespace
