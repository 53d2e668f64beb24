/*
 * Checks Base64 decoding at two levels: the string function, which takes URL-safe text and
 * tolerates missing padding, and the range function, which is given a table and a strict flag. The
 * string function reports bad input as an empty string, so its result alone does not tell it from
 * empty input, while the range function returns null. A separate test compares the two tables
 * entry by entry.
 */
#include "linux_install/engine/base64_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Base64DecodeStringTest, DecodesUrlSafeTextLeniently) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"aGVsbG8", "hello"},  // five letters, unpadded
        {"aGVsbG8=", "hello"},
        {"aGk=", "hi"},  // two letters, one padding character
        {"aGk", "hi"},
        {"YQ==", "a"},  // one letter, two padding characters
        {"YQ=", "a"},
        {"YQ", "a"},
        {"aH R0\r\ncHM6\tLy9l", "https://e"},
        {"-_-_", "\xFB\xFF\xBF"},        // the URL-safe digits
        {"....", std::string(3, '\0')},  // "." decodes like "A"
        {"aGk+", ""},                    // "+" is not URL-safe
        {"aGk/", ""},
        {"a", ""},            // one value cannot make a byte
        {"YQ==YQ", ""},       // nothing but blanks after the padding
        {"aG\xC3\xA9k", ""},  // above 127
    };
    // Whole strings are compared, so zero bytes count: "...." must give three of them, not an
    // empty text.
    for (const Case& c : cases) EXPECT_EQ(Base64DecodeString(c.text), c.bytes) << c.text;
}

// The URL-safe table differs from the standard one exactly in "+", "/", "-", "_" and ".".
TEST(Base64DecodeStringTest, TheTwoTablesDifferInFiveCharacters) {
    std::vector<int> differing;
    // The loop runs upward through the ASCII codes, so the expected list has to be in code order:
    // 43, 45, 46, 47, 95.
    for (int c = 0; c < 128; ++c) {
        if (kBase64UrlSafeDecodeTable[c] != Common::kBase64StandardDecodeTable[c])
            differing.push_back(c);
    }
    EXPECT_EQ(differing, (std::vector<int>{'+', '-', '.', '/', '_'}));
    EXPECT_EQ(kBase64UrlSafeDecodeTable[static_cast<int>('-')], 62);
    EXPECT_EQ(kBase64UrlSafeDecodeTable[static_cast<int>('_')], 63);
    EXPECT_EQ(kBase64UrlSafeDecodeTable[static_cast<int>('.')], 0);
    EXPECT_EQ(kBase64UrlSafeDecodeTable[static_cast<int>('+')], Common::kBase64Invalid);
}

TEST(Base64DecodeRangeTest, StrictModeWantsCompleteGroups) {
    struct Case {
        std::string text;
        bool strict;
        bool valid;
        std::string bytes;
    };
    // "YQ=" lacks its second padding character: strict mode refuses it, lenient mode still gives
    // "a". A blank between padding characters is accepted even in strict mode. "+/8A" has the
    // values 62, 63, 60 and 0, which pack into FB FF 00.
    const Case cases[] = {
        {"aGk=", true, true, "hi"}, {"aGk", true, false, ""},
        {"YQ=", true, false, ""},   {"YQ= =", true, true, "a"},
        {"YQ=", false, true, "a"},  {"+/8A", true, true, std::string("\xFB\xFF\0", 3)},
    };
    for (const Case& c : cases) {
        uint8_t out[8] = {};
        const uint8_t* end = Base64DecodeRange(out, c.text.data(), c.text.data() + c.text.size(),
                                               Common::kBase64StandardDecodeTable, c.strict);
        // Null marks invalid input; otherwise the result points just past the last byte written.
        ASSERT_EQ(end != nullptr, c.valid) << c.text;
        if (end != nullptr) {
            // The length comes from the returned end, because the output has no terminator and may
            // itself end in a zero byte.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), end - out), c.bytes) << c.text;
        }
    }
}

}  // namespace
