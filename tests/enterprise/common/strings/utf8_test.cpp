#include "enterprise/common/strings/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// The conversions as written out character by character, for comparison with the block-wise
// forms on texts that put every kind of sequence at every position of a block.
std::string ReferenceUtf16ToUtf8(const std::u16string& text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length && text[i] != 0; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c & 0x3FF) << 10 | (text[++i] & 0x3FF));
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
            continue;
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
        }
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::pair<std::u16string, bool> ReferenceUtf8ToUtf16(const std::string& text, size_t length) {
    std::u16string out;
    bool valid = true;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // True when the `count` bytes after i lie inside the length and are continuation bytes.
    const auto continued = [&](size_t i, size_t count) {
        for (size_t k = 1; k <= count; ++k)
            if (i + k >= length || (byte(i + k) & 0xC0) != 0x80) return false;
        return true;
    };
    for (size_t i = 0; i < length && byte(i) != 0;) {
        const unsigned lead = byte(i);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            i += 1;
        } else if (lead >= 0xC0 && lead <= 0xDF && continued(i, 1)) {
            const unsigned c = (lead & 0x1F) << 6 | (byte(i + 1) & 0x3F);
            valid = valid && c >= 0x80;
            out += static_cast<char16_t>(c);
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && continued(i, 2)) {
            const unsigned c =
                (lead & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
            valid = valid && c >= 0x800;
            out += static_cast<char16_t>(c);
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF7 && continued(i, 3)) {
            const uint32_t u = (lead & 0x07) << 18 | (byte(i + 1) & 0x3F) << 12 |
                               (byte(i + 2) & 0x3F) << 6 | (byte(i + 3) & 0x3F);
            if (u <= 0xFFFF) {
                valid = false;
                out += static_cast<char16_t>(u);
            } else if (u <= 0x10FFFF) {
                out += static_cast<char16_t>(0xD800 | (u - 0x10000) >> 10);
                out += static_cast<char16_t>(0xDC00 | (u & 0x3FF));
            } else {
                valid = false;
                out += u'\uFFFD';
            }
            i += 4;
        } else {
            valid = false;
            out += u'\uFFFD';
            i += 1;
        }
    }
    return {out, valid};
}

// Runs of one kind of character before and after a probe, so that the probe lands at every
// position of a 16-unit block, before, at and after the point where the checked loop takes
// over (80 units before the end), and the text is also cut at every unit of the probe.
template <typename Text, typename Check>
void ForEachPlacement(const std::vector<Text>& fillers, const std::vector<Text>& probes,
                      Check check) {
    for (const Text& filler : fillers) {
        for (const Text& probe : probes) {
            for (size_t before = 0; before * filler.size() < 120; ++before) {
                for (size_t after : {0, 1, 2, 15, 16, 17, 40, 79, 80, 81, 100}) {
                    Text text;
                    for (size_t i = 0; i < before; ++i) text += filler;
                    const size_t at = text.size();
                    text += probe;
                    for (size_t i = 0; i * filler.size() < after; ++i) text += filler;
                    check(text, text.size());
                    for (size_t cut = at; cut < at + probe.size(); ++cut) check(text, cut);
                }
            }
        }
    }
}

TEST(Utf8Test, Utf16ToUtf8MatchesTheCharacterByCharacterFormAtEveryPosition) {
    const std::vector<std::u16string> fillers = {u"a", u"\u0436", u"\u4E2D", u"a\u0436 \u4E2D"};
    const std::vector<std::u16string> probes = {u"",
                                                u"\u00E9",
                                                u"\u07FF",
                                                u"\u0800",
                                                u"\uFFFF",
                                                u"\uFFFE",
                                                u"\x7F",
                                                u"\xD83D\xDE00",
                                                u"\xDBFF\xDFFF",
                                                std::u16string(1, 0xD800),
                                                std::u16string(1, 0xDC00),
                                                u"\xDC00\xD800",
                                                std::u16string(1, u'\0'),
                                                u"ab\u00E9\U0001F600\u4E2Dz"};
    ForEachPlacement(fillers, probes, [](const std::u16string& text, size_t length) {
        std::string out = "stale";
        EXPECT_TRUE(Common::Utf16ToUtf8(out, text.data(), length));
        ASSERT_EQ(out, ReferenceUtf16ToUtf8(text, length)) << "length " << length;
    });
}

TEST(Utf8Test, Utf8ToUtf16MatchesTheCharacterByCharacterFormAtEveryPosition) {
    const std::vector<std::string> fillers = {"a", "\u0436", "\u4E2D", "a\u0436 \u4E2D"};
    const std::vector<std::string> probes = {
        "",
        "\u00E9",
        "\u20AC",
        "\U0001F600",
        "\x7F",
        Bytes({0x80}),
        Bytes({0xBF, 0x80}),
        Bytes({0xC0, 0x80}),
        Bytes({0xC1, 0xBF}),
        Bytes({0xE0, 0x80, 0x80}),
        Bytes({0xE0, 0x9F, 0xBF}),
        Bytes({0xED, 0xA0, 0x80}),
        Bytes({0xF0, 0x8F, 0xBF, 0xBF}),
        Bytes({0xF4, 0x8F, 0xBF, 0xBF}),
        Bytes({0xF4, 0x90, 0x80, 0x80}),
        Bytes({0xF7, 0xBF, 0xBF, 0xBF}),
        Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}),
        Bytes({0xFF}),
        Bytes({0xC3, 'a'}),
        Bytes({0xE2, 0x82, 'x'}),
        Bytes({0xF0, 0x9F, 0x98, 'x'}),
        std::string(1, '\0'),
        Bytes({0xC3, 0x00, 0xA9}),
        Bytes({0xE2, 0x82, 0x00}),
    };
    ForEachPlacement(fillers, probes, [](const std::string& text, size_t length) {
        std::u16string out = u"stale";
        const auto expected = ReferenceUtf8ToUtf16(text, length);
        ASSERT_EQ(Common::Utf8ToUtf16(out, text.data(), length), expected.second)
            << "length " << length;
        ASSERT_EQ(out, expected.first) << "length " << length;
    });
}

// Long texts of random units and bytes, weighted towards what real text holds, cross the
// output's block boundaries; the UTF-16 texts also go through up-to-zero lengths.
TEST(Utf8Test, LongRandomTextsMatchTheCharacterByCharacterForm) {
    std::mt19937 random(31);
    const uint32_t kUnits[] = {'a',    ' ',    0xE9,   0x436,  0x7FF, 0x800,
                               0x4E2D, 0xFFFF, 0xD83D, 0xDE00, 0};
    const unsigned char kBytes[] = {'a',  ' ',  0xC3, 0xA9, 0xD0, 0xB6, 0xE4, 0xB8, 0xAD,
                                    0xF0, 0x9F, 0x98, 0x80, 0xC0, 0xFF, 0x80, 0};
    for (int round = 0; round < 40; ++round) {
        const size_t size = random() % 20000;
        std::u16string units;
        std::string bytes;
        for (size_t i = 0; i < size; ++i) {
            // Mostly one kind at a time, as text runs are.
            const bool runs = round % 2 == 0;
            units += static_cast<char16_t>(kUnits[(runs ? i / 50 : random()) %
                                                  (std::size(kUnits) - (round % 4 == 1 ? 0 : 1))]);
            bytes += static_cast<char>(
                kBytes[random() % (std::size(kBytes) - (round % 4 == 1 ? 0 : 1))]);
        }
        std::string utf8;
        EXPECT_TRUE(Common::Utf16ToUtf8(utf8, units.data(), units.size()));
        ASSERT_EQ(utf8, ReferenceUtf16ToUtf8(units, units.size())) << "round " << round;
        ASSERT_EQ(Common::MakeUtf8String(units.c_str()), ReferenceUtf16ToUtf8(units, units.size()));
        std::u16string utf16;
        const auto expected = ReferenceUtf8ToUtf16(bytes, bytes.size());
        ASSERT_EQ(Common::Utf8ToUtf16(utf16, bytes.data(), bytes.size()), expected.second);
        ASSERT_EQ(utf16, expected.first) << "round " << round;
        ASSERT_EQ(Common::U16StringFromUtf8(bytes.c_str()), expected.first) << "round " << round;
    }
}

}  // namespace
