/*
 * Encodes and decodes Base64 through small helpers that size the buffer, call the pointer-based
 * functions and cut the result at the end pointer they return. Case tables run the same data
 * through the UTF-16 and the narrow overloads, padded and unpadded, strict and lenient. The last
 * test replaces the standard alphabet and decode table with its own, which shows that padding and
 * skipped characters are decided by the table and not by the functions.
 */
#include "enterprise/common/strings/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// Decodes with the standard table; nullopt when the text is refused.
std::optional<std::string> Decode(const std::u16string& text, bool strict) {
    // Whole groups of four give three bytes each, and the extra three cover an incomplete group:
    // "YWJjYQ" has 6 units, gets 6 bytes and needs 4. The extra bytes also keep out.data() from
    // being null for empty text.
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    const uint8_t* end = Common::Base64Decode(out.data(), text.data(), text.data() + text.size(),
                                              Common::kBase64StandardDecodeTable, strict);
    // Null means refused. Empty text is accepted and returns the start of the buffer, so it yields
    // an empty string and not nullopt.
    if (end == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), end - out.data());
}

// The same over narrow text: each unit of `text` becomes one byte (units above 0xFF do not).
std::optional<std::string> DecodeNarrow(const std::u16string& text, bool strict) {
    // Keeps the low byte of each unit, so callers leave out text with units above 0xFF: U+0100
    // would turn into a zero byte and test something else.
    const std::string narrow(text.begin(), text.end());
    std::vector<uint8_t> out(narrow.size() / 4 * 3 + 3);
    const uint8_t* end =
        Common::Base64Decode(out.data(), narrow.data(), narrow.data() + narrow.size(),
                             Common::kBase64StandardDecodeTable, strict);
    if (end == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), end - out.data());
}

std::string EncodeNarrow(const std::string& data, bool pad) {
    // Rounds up to whole groups: 4 bytes make 2 groups, so 8 characters. Unpadded output may be
    // shorter, and the resize below drops the filler.
    std::string out((data.size() + 2) / 3 * 4, '?');
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    char* end = Common::Base64Encode(&out[0], bytes, bytes + data.size(),
                                     Common::kBase64StandardAlphabet, pad);
    out.resize(end - out.data());
    return out;
}

std::u16string Encode(const std::string& data, bool pad,
                      const char* alphabet = Common::kBase64StandardAlphabet) {
    std::u16string out((data.size() + 2) / 3 * 4, u'?');
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    char16_t* end = Common::Base64Encode(out.data(), bytes, bytes + data.size(), alphabet, pad);
    // Without padding the end may fall short of the buffer's size, but it must not pass it.
    EXPECT_LE(end - out.data(), static_cast<ptrdiff_t>(out.size()));
    out.resize(end - out.data());
    return out;
}

TEST(Base64Test, EncodesFullAndPartialGroups) {
    const struct {
        std::string data;
        std::u16string padded;
        std::u16string unpadded;
    } kCases[] = {
        {"", u"", u""},
        {"a", u"YQ==", u"YQ"},
        {"ab", u"YWI=", u"YWI"},
        {"abc", u"YWJj", u"YWJj"},
        {"abcd", u"YWJjZA==", u"YWJjZA"},
        {std::string("\xFB\xFF\x00", 3), u"+/8A", u"+/8A"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Encode(c.data, true), c.padded) << c.data;
        EXPECT_EQ(Encode(c.data, false), c.unpadded) << c.data;
        EXPECT_EQ(EncodeNarrow(c.data, true), std::string(c.padded.begin(), c.padded.end()));
        EXPECT_EQ(EncodeNarrow(c.data, false), std::string(c.unpadded.begin(), c.unpadded.end()));
    }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // The step of 37 leaves remainder 1 on division by 3. With the n % 3 bytes added from the end,
    // the lengths run 0, 38, 76, 111 and so on, which covers full groups as well as one and two
    // bytes left over.
    for (size_t n = 0; n <= all.size(); n += 37) {
        const std::string data = all.substr(0, n) + all.substr(all.size() - n % 3);
        EXPECT_EQ(Decode(Encode(data, true), true), data) << n;
        EXPECT_EQ(Decode(Encode(data, false), false), data) << n;
    }
}

// One text with its expected result in both modes, where nullopt stands for refusal.
struct DecodeCase {
    std::u16string text;
    std::optional<std::string> strict;
    std::optional<std::string> lenient;
};

// Strict decoding insists on complete padding, lenient decoding also takes it partial or missing.
// Surplus padding, data after padding and a single leftover value are refused in both modes. In
// "YR==" the values are 16 and 17: the byte takes six bits of the first and two of the second, so
// the last bit of 17 has no effect and the result is still "a".
const DecodeCase kDecodeCases[] = {
    {u"", "", ""},
    {u"YWJj", "abc", "abc"},
    {u"YW Jj", "abc", "abc"},
    {u"YW\r\nJj\t", "abc", "abc"},
    {u" YQ==", "a", "a"},
    {u"YQ=", std::nullopt, "a"},
    {u"YQ= =", "a", "a"},  // skipped units between the padding characters
    {u"YQ==", "a", "a"},
    {u"YQ", std::nullopt, "a"},
    {u"YWI=", "ab", "ab"},
    {u"YWI", std::nullopt, "ab"},
    {u"YR==", "a", "a"},  // the low bits of the last value are not examined
    {u"YQ==\n ", "a", "a"},
    {u"YQ==Y", std::nullopt, std::nullopt},
    {u"YQ===", std::nullopt, std::nullopt},
    {u"YWI==", std::nullopt, std::nullopt},
    {u"YQ=x", std::nullopt, std::nullopt},
    {u"Y===", std::nullopt, std::nullopt},  // padding after one value
    {u"=", std::nullopt, std::nullopt},     // padding after no value
    {u"Y", std::nullopt, std::nullopt},
    {u"YWJjY", std::nullopt, std::nullopt},
    {u"YW-j", std::nullopt, std::nullopt},       // not in the alphabet
    {u"YW\u00E9j", std::nullopt, std::nullopt},  // above 127
    {u"YW\u0100j", std::nullopt, std::nullopt},  // low byte is 'A'
    {u"YWJj\x7F", std::nullopt, std::nullopt},
};

TEST(Base64Test, DecodesStrictAndLenient) {
    for (const auto& c : kDecodeCases) {
        // Narrowed for the failure messages alone; the decoding below uses the original text.
        const std::string name(c.text.begin(), c.text.end());
        EXPECT_EQ(Decode(c.text, true), c.strict) << name;
        EXPECT_EQ(Decode(c.text, false), c.lenient) << name;
        // Narrow text decodes alike; a byte above 127 (a negative char) is invalid as well.
        if (std::any_of(c.text.begin(), c.text.end(), [](char16_t u) { return u > 0xFF; }))
            continue;
        EXPECT_EQ(DecodeNarrow(c.text, true), c.strict) << name;
        EXPECT_EQ(DecodeNarrow(c.text, false), c.lenient) << name;
    }
}

TEST(Base64Test, TablesAndAlphabetsComeFromTheCaller) {
    // The URL-safe alphabet with '.' as padding and '~' skipped.
    const char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    uint8_t table[128];
    // Everything is marked invalid first, and the alphabet, padding and skipped entries are then
    // written over it. The other order would wipe them out.
    for (auto& e : table) e = Common::kBase64Invalid;
    for (int v = 0; v < 64; ++v) table[static_cast<unsigned char>(kUrlAlphabet[v])] = v;
    table['.'] = Common::kBase64Padding;
    table['~'] = Common::kBase64Skipped;

    const std::string data("\xFB\xFF", 2);
    // The bits 11111011 11111111 split into 62, 63 and, filled up with two zeros, 60, which this
    // alphabet writes as '-', '_' and '8'.
    EXPECT_EQ(Encode(data, false, kUrlAlphabet), u"-_8");
    // Without the skipped '~' this is a complete group of four, as strict mode requires.
    const std::u16string text = u"-_~8.";
    uint8_t out[3];
    const uint8_t* end =
        Common::Base64Decode(out, text.data(), text.data() + text.size(), table, true);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), end - out), data);
    // '=' means nothing to this table.
    const std::u16string standard = u"-_8=";
    // Lenient mode would accept "-_8" without padding, so the refusal comes from the '=' alone.
    EXPECT_EQ(
        Common::Base64Decode(out, standard.data(), standard.data() + standard.size(), table, false),
        nullptr);
}

}  // namespace
