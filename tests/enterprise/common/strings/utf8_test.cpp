#include "enterprise/common/strings/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/error.h"
#include "core/common/messages.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

struct Utf16Case {
    const char* name;
    std::u16string text;
    std::string utf8;
};

const Utf16Case kUtf16Cases[] = {
    {"ascii", u"abc", "abc"},
    {"two bytes", u"\u00E9\u07FF", Bytes({0xC3, 0xA9, 0xDF, 0xBF})},
    {"three bytes", u"\u0800\u20AC\uFFFF",
     Bytes({0xE0, 0xA0, 0x80, 0xE2, 0x82, 0xAC, 0xEF, 0xBF, 0xBF})},
    {"surrogate pair", u"\xD83D\xDE00", Bytes({0xF0, 0x9F, 0x98, 0x80})},
    {"highest pair", u"\xDBFF\xDFFF", Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
    {"lone high", u"\xD800", Bytes({0xED, 0xA0, 0x80})},
    {"lone low", u"\xDC00x", Bytes({0xED, 0xB0, 0x80, 'x'})},
    {"low then high", u"\xDC00\xD800", Bytes({0xED, 0xB0, 0x80, 0xED, 0xA0, 0x80})},
    {"empty", u"", ""},
};

TEST(Utf8Test, Utf16ToUtf8AndBackRoundTrips) {
    for (const auto& c : kUtf16Cases) {
        std::string utf8 = "stale";
        EXPECT_TRUE(Common::Utf16ToUtf8(utf8, c.text.c_str())) << c.name;
        EXPECT_EQ(utf8, c.utf8) << c.name;
        std::u16string back = u"stale";
        // Lone surrogates come back as the same unit, and count as valid.
        EXPECT_TRUE(Common::Utf8ToUtf16(back, c.utf8.c_str())) << c.name;
        EXPECT_EQ(back, c.text) << c.name;
        EXPECT_EQ(Common::MakeUtf8String(c.text.c_str()), c.utf8) << c.name;
        EXPECT_EQ(Common::ConvertToUtf8(c.text), c.utf8) << c.name;
        EXPECT_EQ(Common::ConvertFromUtf8(c.utf8), c.text) << c.name;
    }
}

TEST(Utf8Test, Utf16ToUtf8StopsAtTheLengthOrAZeroUnit) {
    const char16_t text[] = u"ab\0cd";
    std::string out;
    Common::Utf16ToUtf8(out, text, 5);
    EXPECT_EQ(out, "ab");
    Common::Utf16ToUtf8(out, text, 1);
    EXPECT_EQ(out, "a");
    // A high surrogate whose low half lies beyond the length stays a lone surrogate.
    const char16_t pair[] = u"\xD83D\xDE00";
    Common::Utf16ToUtf8(out, pair, 1);
    EXPECT_EQ(out, Bytes({0xED, 0xA0, 0xBD}));
}

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string expected;
    bool valid;
};

const Utf8Case kUtf8Cases[] = {
    {"overlong two bytes", Bytes({0xC0, 0x80}), std::u16string(1, u'\0'), false},
    {"overlong two bytes ascii", Bytes({0xC1, 0xBF}), u"\u007F", false},
    {"overlong three bytes", Bytes({0xE0, 0x80, 0x80}), std::u16string(1, u'\0'), false},
    {"overlong four bytes", Bytes({0xF0, 0x8F, 0xBF, 0xBF}), u"\uFFFF", false},
    {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), u"\uFFFD", false},
    {"lone continuation", Bytes({0x80}), u"\uFFFD", false},
    {"cut sequence", Bytes({0xE2, 0x82}), u"\uFFFD\uFFFD", false},
    {"lead F8", Bytes({0xF8, 0x80, 0x80, 0x80, 0x80}), u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"lead without continuation", Bytes({0xC3, 'a'}), u"\uFFFDa", false},
    {"four-byte with bad third", Bytes({0xF0, 0x9F, 'x', 0x80}), u"\uFFFD\uFFFDx\uFFFD", false},
    {"surrogate in three bytes", Bytes({0xED, 0xA0, 0x80}), u"\xD800", true},
    {"valid mix", Bytes({'a', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80}), u"a\u00E9\xD83D\xDE00", true},
};

TEST(Utf8Test, Utf8ToUtf16ReportsInvalidAndOverlongSequences) {
    for (const auto& c : kUtf8Cases) {
        std::u16string out;
        EXPECT_EQ(Common::Utf8ToUtf16(out, c.utf8.data(), c.utf8.size()), c.valid) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        EXPECT_EQ(Common::U16StringFromUtf8(c.utf8.c_str()), c.expected) << c.name;
        if (c.valid) continue;
        try {
            Common::ConvertFromUtf8(c.utf8);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Common::Error& e) {
            EXPECT_EQ(e.GetCode(), 0xE60004u) << c.name;
            EXPECT_EQ(e.GetText(), u"Failed to convert text from UTF-8 to UTF-16.");
            EXPECT_STREQ(e.GetHead()->file, "enterprise/common/strings/utf8");
            EXPECT_STREQ(e.GetHead()->function, "ConvertFromUtf8");
            EXPECT_EQ(e.GetHead()->line, 40);
            // The catalog text is kept by reference.
            EXPECT_TRUE(Common::IsInActiveCatalog(Common::GetErrorInfoReference(e.GetHead(), 0)));
        }
    }
}

TEST(Utf8Test, Utf8ToUtf16TakesASequenceOnlyInsideTheLength) {
    const std::string euro = Bytes({0xE2, 0x82, 0xAC});
    std::u16string out;
    EXPECT_FALSE(Common::Utf8ToUtf16(out, euro.data(), 2));
    EXPECT_EQ(out, u"\uFFFD\uFFFD");
    EXPECT_TRUE(Common::Utf8ToUtf16(out, euro.data(), 3));
    EXPECT_EQ(out, u"\u20AC");
    // A zero byte ends the text, also inside a sequence.
    const std::string cut = Bytes({0xC3, 0x00, 0xA9});
    EXPECT_FALSE(Common::Utf8ToUtf16(out, cut.data(), cut.size()));
    EXPECT_EQ(out, u"\uFFFD");
}

TEST(Utf8Test, StrictFormsOfEmptyAndNullTexts) {
    EXPECT_EQ(Common::ConvertFromUtf8(""), u"");
    EXPECT_EQ(Common::ConvertToUtf8(u""), "");
    EXPECT_EQ(Common::U16StringFromUtf8(nullptr), u"");
    // ConvertToUtf8 stops at the first zero unit.
    EXPECT_EQ(Common::ConvertToUtf8(std::u16string(u"a\0b", 3)), "a");
}

}  // namespace
