// The upgrade tool's standard output cut into JSON objects: fed at once and one byte per write,
// each stream gives the same objects, each as soon as it is complete.
#include "enterprise/tools/upgrade/client/json_stream.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <string>
#include <vector>

namespace {

using EnterpriseUpgrade::JsonStream;

// Each value that the stream hands over, written compactly.
class RecordingConsumer : public EnterpriseUpgrade::JsonConsumer {
public:
    void OnMessage(const Json::Value& message) override {
        // An empty indentation puts the value on one line without blanks. JsonCpp keeps the
        // members of an object sorted by key, so expected texts must list their keys in that
        // order.
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        messages.push_back(Json::writeString(builder, message));
    }
    std::vector<std::string> messages;
};

// Writes the bytes in pieces, the last one possibly shorter: 7 bytes in pieces of 3 go as 3, 3 and
// 1. The piece must not be 0, or the loop would not advance.
std::vector<std::string> Feed(const std::string& bytes, size_t piece) {
    RecordingConsumer consumer;
    JsonStream stream(&consumer);
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const size_t count = std::min(piece, bytes.size() - at);
        uint64_t written = 0;
        stream.Write(bytes.data() + at, count, written);
        // Dropped bytes count as written too: a banner or a broken object must neither shorten a
        // write nor set the stream's error.
        EXPECT_EQ(written, count);
        EXPECT_FALSE(stream.error.Failed());
    }
    return consumer.messages;
}

TEST(UpgradeJsonStreamTest, ObjectsAreCutOutWhateverThePieces) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> messages;
    };
    // Objects are cut out by their braces before they are parsed, so {a:1} is taken as a whole,
    // fails to parse and leaves the stream ready for the next. The 2000 nested braces exceed
    // JsonCpp's default limit of 1000 levels and must be dropped the same way.
    const Case kCases[] = {
        {"a banner, then two objects back to back",
         "banner\n{\"CtrlType\":2,\"Details\":\"x}\\\"y\"}{\"CtrlType\":1}",
         {R"({"CtrlType":2,"Details":"x}\"y"})", R"({"CtrlType":1})"}},
        {"separators without braces are dropped",
         "[1]\n{\"a\":1} , \"x\"\n{\"b\":2}\r\n",
         {R"({"a":1})", R"({"b":2})"}},
        {"nested objects end with the outer brace",
         "{\"a\":{\"b\":{}},\"c\":[{}]}",
         {R"({"a":{"b":{}},"c":[{}]})"}},
        {"braces and quotes inside strings do not count",
         "{\"a\":\"{{\\\"}\",\"b\":\"\\\\\"}{\"c\":\"}\"}",
         {R"({"a":"{{\"}","b":"\\"})", R"({"c":"}"})"}},
        {"an object cut off at the end is never handed over", "{\"a\":1}{\"b\":2", {R"({"a":1})"}},
        {"an open string at the end keeps the object open", "{\"a\":\"}", {}},
        {"an object that is no JSON is dropped, the next one read",
         "{a:1}{\"b\":2}",
         {R"({"b":2})"}},
        {"nesting deeper than the reader's limit is dropped",
         std::string(2000, '{') + std::string(2000, '}') + "{\"b\":2}",
         {R"({"b":2})"}},
    };
    for (const Case& c : kCases) {
        // One more than the size puts the whole text into a single write.
        EXPECT_EQ(Feed(c.bytes, c.bytes.size() + 1), c.messages) << c.name << ", at once";
        EXPECT_EQ(Feed(c.bytes, 1), c.messages) << c.name << ", byte by byte";
    }
}

TEST(UpgradeJsonStreamTest, AnObjectIsHandedOverWhenItsBraceArrives) {
    RecordingConsumer consumer;
    JsonStream stream(&consumer);
    uint64_t written = 0;
    stream.Write("{\"a\":", 5, written);
    EXPECT_TRUE(consumer.messages.empty());
    // The second write closes the first object and opens another. The first must be handed over
    // within this write, while the open one stays back.
    stream.Write("1}{", 3, written);
    EXPECT_EQ(consumer.messages, std::vector<std::string>{R"({"a":1})"});
}

}  // namespace
