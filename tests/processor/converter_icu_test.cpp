/*
 * Checks the ICU-backed converter in both directions, over three code pages and three error modes,
 * and at the edges: output too small, no room, no handle. Encode and Decode wrap the raw calls and
 * keep a marker just past the allowed room, so the tests that go through them also check for
 * overruns. The error mode is state held by the converter: a test sets it before encoding, and it
 * stays in force for later calls. The last tests go through CreateConverter and cover converters
 * that share a handle.
 */
#include "processor/converter_icu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "processor/converter.h"

namespace Processor {
namespace {

constexpr char kCanary = '\x5A';

// The handle goes to the ConverterICU and is not closed here. A name ICU does not know only
// records a failure: ucnv_open then gives null and the test goes on with a converter that has no
// handle.
std::unique_ptr<Converter> OpenCodePage(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* handle = ucnv_open(name, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << name;
    return std::make_unique<ConverterICU>(handle);
}

// Capacity counts bytes. The extra slot holds the marker and keeps the buffer non-empty when
// capacity is 0. The result is cut to the returned count, so a failed conversion, which answers 0,
// shows up as an empty string.
std::string Encode(Converter& converter, const std::u16string& units, size_t capacity) {
    std::vector<char> bytes(capacity + 1, kCanary);
    const uint32_t count =
        converter.UnicodeToBytes(bytes.data(), capacity, units.data(), units.size());
    EXPECT_EQ(bytes[capacity], kCanary) << "written past dstLen";
    return std::string(bytes.data(), count);
}

// Capacity counts UTF-16 units, not characters: U+1F600 needs two.
std::u16string Decode(Converter& converter, const std::string& bytes, size_t capacity) {
    std::vector<UChar> units(capacity + 1, u'\x5A5A');
    const uint32_t count =
        converter.BytesToUnicode(units.data(), capacity, bytes.data(), bytes.size());
    EXPECT_EQ(units[capacity], u'\x5A5A') << "written past dstCount";
    return std::u16string(units.data(), count);
}

// A text, its bytes in the code page, and what each error mode makes of the text (`stop`
// empty: the conversion fails).
struct CodePageCase {
    const char* name;
    std::u16string text;
    // Mode 0 writes one substitute per code point, not per unit: the emoji is two units but gives
    // a single 1A in windows-1252.
    std::string substitute;
    std::string skip;
    std::string stop;
};

struct CodePage {
    const char* name;
    std::vector<CodePageCase> cases;
};

// Literals such as "a\x1A" "b" are split because b is a hex digit and would otherwise be read as
// part of the escape. The substitute depends on the code page: 1A for windows-1252, 7F for
// windows-850. The euro sign is 80 in the first and absent from the second, so only there do its
// three results differ.
const CodePage kCodePages[] = {
    {"windows-1252",
     {
         {"accents", u"caf\u00E9 \u00FC\u00C5", "caf\xE9 \xFC\xC5", "caf\xE9 \xFC\xC5",
          "caf\xE9 \xFC\xC5"},
         {"euro", u"12 \u20AC", "12 \x80", "12 \x80", "12 \x80"},
         {"cjk", u"a\u4E2Db",
          "a\x1A"
          "b",
          "ab", ""},
         {"emoji", u"a\U0001F600b",
          "a\x1A"
          "b",
          "ab", ""},
     }},
    {"windows-850",
     {
         {"accents", u"caf\u00E9 \u00FC\u00C5", "caf\x82 \x81\x8F", "caf\x82 \x81\x8F",
          "caf\x82 \x81\x8F"},
         {"euro", u"12 \u20AC", "12 \x7F", "12 ", ""},
         {"cjk", u"a\u4E2Db",
          "a\x7F"
          "b",
          "ab", ""},
         {"emoji", u"a\U0001F600b",
          "a\x7F"
          "b",
          "ab", ""},
     }},
    {"UTF-8",
     {
         {"mixed", u"\u00E9\u20AC\u4E2D\U0001F600",
          "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80",
          "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80",
          "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80"},
     }},
};

TEST(ConverterIcuTest, ConvertsByCodePageAndErrorMode) {
    for (const auto& page : kCodePages) {
        auto converter = OpenCodePage(page.name);
        for (const auto& c : page.cases) {
            const std::string context = std::string(page.name) + " " + c.name;
            // Enough room in every mode: the UTF-8 case has 5 units, so 15 bytes are allowed for
            // the 12 it needs.
            const size_t room = converter->MaxBytesForLength(c.text.size());
            ASSERT_TRUE(converter->SetErrorMode(0));
            EXPECT_EQ(Encode(*converter, c.text, room), c.substitute) << context;
            ASSERT_TRUE(converter->SetErrorMode(1));
            EXPECT_EQ(Encode(*converter, c.text, room), c.skip) << context;
            // Mode 2 stays set for the rest of this pass, so the last Encode below would come back
            // empty if one decoded character were not representable.
            ASSERT_TRUE(converter->SetErrorMode(2));
            EXPECT_EQ(Encode(*converter, c.text, room), c.stop) << context;
            // Whatever was representable comes back as it was.
            if (!c.stop.empty()) {
                // The capacity is exactly the number of units, so an exact fit must succeed
                // without room for a terminator.
                EXPECT_EQ(Decode(*converter, c.stop, c.text.size()), c.text) << context;
            }
            // The old content must disappear: BytesToString replaces the text here, whereas
            // ConverterUTF8 appends to it.
            String decoded(u"replaced");
            const int32_t length = converter->BytesToString(decoded, c.skip.data(),
                                                            static_cast<int32_t>(c.skip.size()));
            EXPECT_EQ(length, decoded.length()) << context;
            EXPECT_EQ(
                Encode(*converter, std::u16string(decoded.getBuffer(), decoded.length()), room),
                c.skip)
                << context;
        }
    }
}

// A mode outside 0-2 is refused and the mode set before stays.
TEST(ConverterIcuTest, AnUnknownModeKeepsThePreviousOne) {
    auto converter = OpenCodePage("windows-1252");
    ASSERT_TRUE(converter->SetErrorMode(1));
    EXPECT_FALSE(converter->SetErrorMode(3));
    EXPECT_FALSE(converter->SetErrorMode(-1));
    // Only mode 1 gives "ab": mode 0 would put 1A between the letters and mode 2 would give
    // nothing.
    EXPECT_EQ(Encode(*converter, u"a\u4E2Db", 8), "ab");
}

TEST(ConverterIcuTest, OutputTooSmallGivesZeroAndIsNeverOverrun) {
    auto converter = OpenCodePage("UTF-8");
    // Three bytes would hold one whole character, yet the answer is 0 and not a partial result.
    EXPECT_EQ(Encode(*converter, u"\u00E9\u00E9", 3), "");
    EXPECT_EQ(Encode(*converter, u"\u00E9\u00E9", 4), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(Decode(*converter, "abc", 2), u"");
    EXPECT_EQ(Decode(*converter, "abc", 3), u"abc");
    // A failed call leaves nothing behind for the next one.
    EXPECT_EQ(Decode(*converter, "\xE2\x82", 1), u"\uFFFD");
    // E2 82 AC is the euro sign, so bytes kept from the call before would give U+20AC here.
    EXPECT_EQ(Decode(*converter, "\xAC", 1), u"\uFFFD");
}

// StringToBytes answers the length of the whole conversion, also when it did not fit.
TEST(ConverterIcuTest, StringToBytesAnswersTheFullLength) {
    auto converter = OpenCodePage("windows-1252");
    const String text(u"caf\u00E9 \u20AC");
    char bytes[8];
    std::memset(bytes, kCanary, sizeof bytes);
    EXPECT_EQ(converter->StringToBytes(bytes, 4, text), 6);
    // The length is passed because no terminator is written when the text does not fit.
    EXPECT_EQ(std::string(bytes, 4), "caf\xE9");
    EXPECT_EQ(bytes[4], kCanary);
    EXPECT_EQ(converter->StringToBytes(bytes, sizeof bytes, text), 6);
    // Six bytes fit into eight with room to spare, so a zero follows them. The buffer was filled
    // with the marker, so that zero must come from the call.
    EXPECT_EQ(std::string(bytes, 7), std::string("caf\xE9 \x80\0", 7));
}

// No room at all: the length is measured and the buffer left alone, with a handle of its own
// or ICU's default converter.
TEST(ConverterIcuTest, StringToBytesWithoutRoomMeasures) {
    struct Case {
        const char* code_page;  // null: no handle
        const char16_t* text;
        // Bytes without a terminator. In UTF-8 the first text takes 3 for "caf", 2 for é, 1 for
        // the space and 3 for the euro sign, 9 in all.
        int32_t length;
    };
    const Case kCases[] = {
        {"windows-1252", u"caf\u00E9 \u20AC", 6},
        {"UTF-8", u"caf\u00E9 \u20AC", 9},
        {nullptr, u"caf\u00E9", 5},
        {"UTF-8", u"", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code_page != nullptr ? c.code_page : "no handle");
        std::unique_ptr<Converter> converter = c.code_page != nullptr
                                                   ? OpenCodePage(c.code_page)
                                                   : std::make_unique<ConverterICU>(nullptr);
        char bytes[4];
        std::memset(bytes, kCanary, sizeof bytes);
        EXPECT_EQ(converter->StringToBytes(bytes, 0, String(c.text)), c.length);
        // The whole buffer is compared, so even a lone terminator in the first byte would be
        // noticed.
        EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(sizeof bytes, kCanary));
    }
}

TEST(ConverterIcuTest, SizesFollowTheCodePage) {
    EXPECT_EQ(OpenCodePage("windows-1252")->MaxBytesForLength(5), 5u);
    // Three bytes per unit are enough for UTF-8, since a four-byte character already counts as two
    // units, which allow six.
    EXPECT_EQ(OpenCodePage("UTF-8")->MaxBytesForLength(5), 15u);
    EXPECT_EQ(OpenCodePage("UTF-8")->MaxBytesForString(String(u"ab")), 6u);
}

// Without a handle the raw forms convert nothing and the string forms use ICU's default
// converter (UTF-8 on this platform).
TEST(ConverterIcuTest, WithoutAHandle) {
    ConverterICU converter(nullptr);
    EXPECT_EQ(converter.MaxBytesForLength(5), 0u);
    EXPECT_FALSE(converter.SetErrorMode(0));
    EXPECT_EQ(Encode(converter, u"abc", 8), "");
    EXPECT_EQ(Decode(converter, "abc", 8), u"");
    String text;
    EXPECT_EQ(converter.BytesToString(text, "caf\xC3\xA9", 5), 4);
    EXPECT_EQ(text, String(u"caf\u00E9"));
    char bytes[8] = {};
    EXPECT_EQ(converter.StringToBytes(bytes, sizeof bytes, text), 5);
    EXPECT_STREQ(bytes, "caf\xC3\xA9");
}

TEST(CreateConverterTest, MakesEachKind) {
    for (int32_t kind : {0, 1, 2, 3, 4}) {
        std::unique_ptr<Converter> converter(CreateConverter(kind));
        EXPECT_NE(converter, nullptr) << kind;
    }
    // Numbers just outside 0 to 4 give null, so a caller must check the result.
    EXPECT_EQ(CreateConverter(5), nullptr);
    EXPECT_EQ(CreateConverter(-1), nullptr);
}

// Kind-3 converters share ICU's default converter: one going leaves the others working.
TEST(CreateConverterTest, DefaultConvertersShareTheirHandle) {
    std::unique_ptr<Converter> first(CreateConverter(kDefaultConverter));
    std::unique_ptr<Converter> second(CreateConverter(kDefaultConverter));
    const std::u16string text = u"A\u00E9\u20AC\u4E2D\U0001F600";
    const std::string bytes = "A\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(Encode(*first, text, 32), bytes);
    first.reset();
    EXPECT_EQ(Encode(*second, text, 32), bytes);
    EXPECT_EQ(Decode(*second, bytes, text.size()), text);
    // No converter of this kind is left now, and one made afterwards must still work.
    second.reset();
    std::unique_ptr<Converter> third(CreateConverter(kDefaultConverter));
    EXPECT_EQ(Decode(*third, bytes, text.size()), text);
}

}  // namespace
}  // namespace Processor
