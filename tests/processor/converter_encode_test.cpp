/*
 * Checks a converter that turns UTF-16 text into letters, digits, '-' and '_' and back again. The
 * output is a three-character head holding a check value, then three characters for each unit,
 * which depend on the unit's position. Scramble and Unscramble wrap the two directions with large
 * enough buffers, and the tests use them for round trips, damaged input and short buffers.
 */
#include "processor/converter_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace Processor {
namespace {

std::string Scramble(ConverterEncode& converter, const std::u16string& text) {
    std::vector<char> bytes(converter.MaxBytesForLength(text.size()));
    const uint32_t count =
        converter.UnicodeToBytes(bytes.data(), bytes.size(), text.data(), text.size());
    return std::string(bytes.data(), count);
}

std::u16string Unscramble(ConverterEncode& converter, const std::string& bytes) {
    // The head alone accounts for one spare unit, and the added one keeps the buffer from being
    // empty when the input is shorter than a triple.
    std::vector<UChar> units(bytes.size() / 3 + 1);
    const uint32_t count =
        converter.BytesToUnicode(units.data(), units.size(), bytes.data(), bytes.size());
    return std::u16string(units.data(), count);
}

std::u16string LongText() {
    std::u16string text;
    for (int i = 0; i < 5000; ++i) text.push_back(static_cast<char16_t>(u'a' + i % 26));
    return text;
}

// Every unit value survives, past the end of the position table too.
TEST(ConverterEncodeTest, RoundTripsEveryText) {
    std::u16string all_units;
    // The counter is wider than a unit because a 16-bit one would wrap after 0xFFFF and never end
    // the loop. The range includes unpaired surrogates, which must survive as well.
    for (uint32_t u = 0; u <= 0xFFFF; ++u) all_units.push_back(static_cast<char16_t>(u));
    const std::u16string texts[] = {
        u"", u"a", u"caf\u00E9 \u20AC", u"\u4E2D\u6587 \U0001F600", LongText(), all_units,
    };
    ConverterEncode converter;
    for (const auto& text : texts) {
        const std::string bytes = Scramble(converter, text);
        EXPECT_EQ(bytes.size(), 3 * text.size() + 3);
        for (char c : bytes)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
        EXPECT_EQ(Unscramble(converter, bytes), text);
        // BytesToString appends, so the text already in the string has to remain in front.
        String decoded(u"kept:");
        converter.BytesToString(decoded, bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(decoded,
                  String(u"kept:") + String(text.data(), static_cast<int32_t>(text.size())));
        std::vector<char> out(bytes.size());
        const String source(text.data(), static_cast<int32_t>(text.size()));
        EXPECT_EQ(converter.StringToBytes(out.data(), static_cast<int32_t>(out.size()), source),
                  static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(std::string(out.data(), out.size()), bytes);
    }
}

// The same unit reads differently at different positions.
TEST(ConverterEncodeTest, HidesRepetition) {
    ConverterEncode converter;
    const std::string bytes = Scramble(converter, std::u16string(64, u'a'));
    std::set<std::string> triples;
    // Starts behind the head. A fixed substitution would give one distinct triple for the 64 equal
    // letters.
    for (size_t at = 3; at < bytes.size(); at += 3) triples.insert(bytes.substr(at, 3));
    EXPECT_GT(triples.size(), 32u);
}

TEST(ConverterEncodeTest, RefusesForeignOrDamagedText) {
    ConverterEncode converter;
    const std::string bytes = Scramble(converter, u"secret");
    // Another check value: nothing.
    std::string other_check = bytes;
    // Picks whichever of the two characters is not there already, so the check value is sure to
    // change.
    other_check[2] = other_check[2] == 'R' ? 'i' : 'R';
    EXPECT_EQ(Unscramble(converter, other_check), u"");
    EXPECT_EQ(Unscramble(converter, bytes.substr(0, 2)), u"");
    // A cut-off or foreign triple ends the text.
    EXPECT_EQ(Unscramble(converter, bytes.substr(0, 10)), u"se");
    std::string foreign = bytes;
    // Byte 12 begins the fourth triple (3 + 3 * 3), so the three letters before it are still
    // decoded.
    foreign[12] = '*';
    EXPECT_EQ(Unscramble(converter, foreign), u"sec");
}

TEST(ConverterEncodeTest, WritesWholeTriplesOnly) {
    ConverterEncode converter;
    char bytes[8];
    std::memset(bytes, '#', sizeof bytes);
    const std::u16string text = u"abc";
    // Two bytes cannot hold even the head, so nothing is written.
    EXPECT_EQ(converter.UnicodeToBytes(bytes, 2, text.data(), text.size()), 0u);
    EXPECT_EQ(bytes[0], '#');
    // Seven bytes have room for the head and one triple; the seventh stays untouched, as no
    // partial triple is written.
    EXPECT_EQ(converter.UnicodeToBytes(bytes, 7, text.data(), text.size()), 6u);
    EXPECT_EQ(bytes[6], '#');
    // The second unit lies beyond the capacity of 1 passed below and must keep its value.
    UChar units[2] = {0, 0x5A5A};
    const std::string full = Scramble(converter, text);
    EXPECT_EQ(converter.BytesToUnicode(units, 1, full.data(), full.size()), 1u);
    EXPECT_EQ(units[0], u'a');
    EXPECT_EQ(units[1], 0x5A5A);
}

TEST(ConverterEncodeTest, SizesAndErrorMode) {
    ConverterEncode converter;
    EXPECT_EQ(converter.MaxBytesForLength(0), 3u);
    // Three for the head and three per unit: 3 + 3 * 4 = 15.
    EXPECT_EQ(converter.MaxBytesForLength(4), 15u);
    EXPECT_EQ(converter.MaxBytesForString(String(u"ab")), 9u);
    EXPECT_FALSE(converter.SetErrorMode(0));
}

}  // namespace
}  // namespace Processor
