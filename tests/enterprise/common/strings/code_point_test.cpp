/*
 * Checks the code point primitives at the values where the encoded length changes, in both
 * directions. Each code point is written as UTF-8 and UTF-16, compared with the expected units and
 * then read back from them. Validity is not the primitives' concern: lone surrogates and overlong
 * forms pass through, and the caller has to detect them.
 */
#include "enterprise/common/strings/code_point.h"

#include <gtest/gtest.h>

#include <string>

namespace Common {
namespace {

TEST(CodePointTest, EncodingsOfTheBoundaries) {
    struct Case {
        uint32_t code_point;
        std::string utf8;
        std::u16string utf16;
    };
    // The UTF-8 length grows at 0x80, 0x800 and 0x10000, and the last of these is also where
    // UTF-16 starts to need two units.
    const Case kCases[] = {
        {0x00, std::string(1, '\0'), std::u16string(1, u'\0')},
        {0x7F, "\x7F", u"\x7F"},
        {0x80, "\xC2\x80", u"\x80"},
        {0x7FF, "\xDF\xBF", u"\x7FF"},
        {0x800, "\xE0\xA0\x80", u"\x800"},
        {0xD800, "\xED\xA0\x80", std::u16string(1, char16_t{0xD800})},  // a lone surrogate
        {0xFFFF, "\xEF\xBF\xBF", u"\xFFFF"},
        {0x10000, "\xF0\x90\x80\x80", u"\U00010000"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code_point);
        char utf8[4];
        EXPECT_EQ(std::string(utf8, PutUtf8(utf8, c.code_point)), c.utf8);
        EXPECT_EQ(Utf8Length(c.code_point), c.utf8.size());
        char16_t utf16[2];
        EXPECT_EQ(std::u16string(utf16, PutUtf16(utf16, c.code_point)), c.utf16);

        const auto* bytes = reinterpret_cast<const unsigned char*>(c.utf8.data());
        // Stops the test on a mismatch, because the decoding below relies on this length.
        ASSERT_EQ(Utf8SequenceLength(bytes[0]), c.utf8.size());
        EXPECT_EQ(DecodeUtf8Bits(bytes, c.utf8.size()), c.code_point);
        // 0x10000 gives D800 DC00 and 0x10FFFF gives DBFF DFFF, the two ends of the pair range.
        if (c.utf16.size() == 2) {
            EXPECT_TRUE(IsHighSurrogate(c.utf16[0]));
            EXPECT_TRUE(IsLowSurrogate(c.utf16[1]));
            EXPECT_EQ(CombineSurrogates(c.utf16[0], c.utf16[1]), c.code_point);
        }
    }
}

TEST(CodePointTest, LeadBytesAndOverlongForms) {
    EXPECT_EQ(Utf8SequenceLength(0x80), 0u);  // continuation
    EXPECT_EQ(Utf8SequenceLength(0xBF), 0u);
    EXPECT_EQ(Utf8SequenceLength(0xC0), 2u);  // overlong leads keep their pattern's length
    EXPECT_EQ(Utf8SequenceLength(0xF7), 4u);
    EXPECT_EQ(Utf8SequenceLength(0xF8), 0u);
    EXPECT_EQ(Utf8SequenceLength(0xFF), 0u);
    // The bits as they read: the caller tells an overlong form by Utf8Length.
    const unsigned char overlong_slash[] = {0xC0, 0xAF};
    EXPECT_EQ(DecodeUtf8Bits(overlong_slash, 2), 0x2Fu);
    EXPECT_LT(Utf8Length(0x2F), 2u);
    EXPECT_FALSE(IsSurrogate(0xD7FF));
    EXPECT_TRUE(IsSurrogate(0xDFFF));
    EXPECT_FALSE(IsSurrogate(0xE000));
}

}  // namespace
}  // namespace Common
