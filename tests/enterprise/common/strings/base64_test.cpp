#include "enterprise/common/strings/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Decodes with the standard table; nullopt when the text is refused.
std::optional<std::string> Decode(const std::u16string& text, bool strict) {
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    const uint8_t* end = Common::Base64Decode(out.data(), text.data(), text.data() + text.size(),
                                              Common::kBase64StandardDecodeTable, strict);
    if (end == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), end - out.data());
}

// The same over narrow text: each unit of `text` becomes one byte (units above 0xFF do not).
std::optional<std::string> DecodeNarrow(const std::u16string& text, bool strict) {
    const std::string narrow(text.begin(), text.end());
    std::vector<uint8_t> out(narrow.size() / 4 * 3 + 3);
    const uint8_t* end =
        Common::Base64Decode(out.data(), narrow.data(), narrow.data() + narrow.size(),
                             Common::kBase64StandardDecodeTable, strict);
    if (end == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), end - out.data());
}

std::string EncodeNarrow(const std::string& data, bool pad) {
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
    for (size_t n = 0; n <= all.size(); n += 37) {
        const std::string data = all.substr(0, n) + all.substr(all.size() - n % 3);
        EXPECT_EQ(Decode(Encode(data, true), true), data) << n;
        EXPECT_EQ(Decode(Encode(data, false), false), data) << n;
    }
}

struct DecodeCase {
    std::u16string text;
    std::optional<std::string> strict;
    std::optional<std::string> lenient;
};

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

// Every case after whole groups, with and without a skipped unit among them, so that it meets
// the decoder at each point of its group-at-a-time loop: the prefix's bytes, then what the
// case gives alone.
TEST(Base64Test, DecodesEachCaseAfterWholeGroups) {
    const std::u16string groups = u"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVph";  // A-Z, a
    for (const auto& c : kDecodeCases) {
        const std::string name(c.text.begin(), c.text.end());
        for (size_t count = 0; count <= groups.size() / 4; ++count) {
            for (size_t blank = 0; blank <= 4 * count + 1; blank += 3) {
                std::u16string text = groups.substr(0, 4 * count);
                if (blank <= text.size()) text.insert(blank, u"\n");
                text += c.text;
                const std::string bytes =
                    std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZa").substr(0, 3 * count);
                const auto expect = [&](const std::optional<std::string>& alone) {
                    return alone ? std::optional<std::string>(bytes + *alone) : std::nullopt;
                };
                EXPECT_EQ(Decode(text, true), expect(c.strict)) << name << " after " << count;
                EXPECT_EQ(Decode(text, false), expect(c.lenient)) << name << " after " << count;
                if (std::any_of(c.text.begin(), c.text.end(), [](char16_t u) { return u > 0xFF; }))
                    continue;
                EXPECT_EQ(DecodeNarrow(text, true), expect(c.strict)) << name << " after " << count;
            }
        }
    }
}

// Base64 as the rules write it, character by character.
std::string ReferenceEncode(const std::string& data, bool pad) {
    const char* const alphabet = Common::kBase64StandardAlphabet;
    std::string out;
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const auto b0 = static_cast<unsigned char>(data[i]),
                   b1 = static_cast<unsigned char>(data[i + 1]),
                   b2 = static_cast<unsigned char>(data[i + 2]);
        out += alphabet[b0 >> 2];
        out += alphabet[(b0 & 3) << 4 | b1 >> 4];
        out += alphabet[(b1 & 15) << 2 | b2 >> 6];
        out += alphabet[b2 & 63];
    }
    if (data.size() - i == 1) {
        const auto b0 = static_cast<unsigned char>(data[i]);
        out += alphabet[b0 >> 2];
        out += alphabet[(b0 & 3) << 4];
        if (pad) out += "==";
    } else if (data.size() - i == 2) {
        const auto b0 = static_cast<unsigned char>(data[i]),
                   b1 = static_cast<unsigned char>(data[i + 1]);
        out += alphabet[b0 >> 2];
        out += alphabet[(b0 & 3) << 4 | b1 >> 4];
        out += alphabet[(b1 & 15) << 2];
        if (pad) out += '=';
    }
    return out;
}

// Short data, data around the length from which the encoder works through a table of pairs,
// and long data: the same characters as the rules give, none written past them, and back.
TEST(Base64Test, EncodesDataOfEveryLengthAsTheRulesSay) {
    std::mt19937 random(64);
    std::vector<size_t> sizes;
    for (size_t n = 0; n < 40; ++n) sizes.push_back(n);
    for (size_t n = 32760; n < 32780; ++n) sizes.push_back(n);
    sizes.push_back(100001);
    for (size_t size : sizes) {
        // A block of exactly the data, so that a read past it is an error under ASan.
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        const std::string data(bytes.begin(), bytes.end());
        for (bool pad : {true, false}) {
            const std::string expected = ReferenceEncode(data, pad);
            // The room the caller provides, and a guard behind it.
            std::u16string wide((size + 2) / 3 * 4 + 1, u'#');
            std::string narrow((size + 2) / 3 * 4 + 1, '#');
            char16_t* wide_end =
                Common::Base64Encode(wide.data(), bytes.data(), bytes.data() + size,
                                     Common::kBase64StandardAlphabet, pad);
            char* narrow_end = Common::Base64Encode(&narrow[0], bytes.data(), bytes.data() + size,
                                                    Common::kBase64StandardAlphabet, pad);
            ASSERT_EQ(std::string(wide.data(), wide_end), expected) << size;
            ASSERT_EQ(std::string(narrow.data(), narrow_end), expected) << size;
            EXPECT_EQ(wide.back(), u'#');
            EXPECT_EQ(narrow.back(), '#');
            wide.resize(wide_end - wide.data());
            EXPECT_EQ(Decode(wide, pad), data) << size;
        }
    }
}

TEST(Base64Test, TablesAndAlphabetsComeFromTheCaller) {
    // The URL-safe alphabet with '.' as padding and '~' skipped.
    const char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    uint8_t table[128];
    for (auto& e : table) e = Common::kBase64Invalid;
    for (int v = 0; v < 64; ++v) table[static_cast<unsigned char>(kUrlAlphabet[v])] = v;
    table['.'] = Common::kBase64Padding;
    table['~'] = Common::kBase64Skipped;

    const std::string data("\xFB\xFF", 2);
    EXPECT_EQ(Encode(data, false, kUrlAlphabet), u"-_8");
    const std::u16string text = u"-_~8.";
    uint8_t out[3];
    const uint8_t* end =
        Common::Base64Decode(out, text.data(), text.data() + text.size(), table, true);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), end - out), data);
    // '=' means nothing to this table.
    const std::u16string standard = u"-_8=";
    EXPECT_EQ(
        Common::Base64Decode(out, standard.data(), standard.data() + standard.size(), table, false),
        nullptr);
}

}  // namespace
