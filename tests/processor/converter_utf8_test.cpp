/*
 * Checks ConverterUTF8 with tables of valid and malformed input in both directions, then with
 * short buffers, and compares well-formed text with ICU's own conversion. It differs from
 * ConverterICU in ways the tests hold fast: invalid bytes pass through as units of their own
 * value, lone surrogates are encoded as three bytes, output that is too short keeps what fits
 * whole, and BytesToString appends. Decode and Encode make a new converter for each call and keep
 * a marker after the allowed room.
 */
#include "processor/converter_utf8.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "processor/converter.h"
#include "tests/support/assert_capture.h"

namespace Processor {
namespace {

// Unsigned, because plain char may be signed and A5 would then compare as a negative number; hence
// the casts where it is stored and read back.
constexpr unsigned char kCanary = 0xA5;
constexpr char16_t kUnitCanary = 0xA5A5;

// Bytes in a heap block of exactly their size, so that a read past them is caught.
std::unique_ptr<char[]> ExactCopy(const std::string& bytes) {
    // An empty input gives a block of size zero, whose pointer may be passed on but not read.
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

// Capacity counts UTF-16 units. The source has no terminator, so the decoder has only the length
// to tell it where to stop.
std::u16string Decode(const std::string& bytes, size_t capacity) {
    const auto source = ExactCopy(bytes);
    std::vector<UChar> units(capacity + 1, kUnitCanary);
    ConverterUTF8 converter;
    const uint32_t count =
        converter.BytesToUnicode(units.data(), capacity, source.get(), bytes.size());
    EXPECT_LE(count, capacity);
    EXPECT_EQ(units[capacity], kUnitCanary) << "written past the capacity";
    return std::u16string(units.data(), count);
}

// Capacity counts bytes. With less than four per unit the converter also reports a failed
// assertion, so such calls belong under an AssertCapture.
std::string Encode(const std::u16string& units, size_t capacity) {
    std::vector<char> bytes(capacity + 1, static_cast<char>(kCanary));
    ConverterUTF8 converter;
    const uint32_t count =
        converter.UnicodeToBytes(bytes.data(), capacity, units.data(), units.size());
    EXPECT_LE(count, capacity);
    EXPECT_EQ(static_cast<unsigned char>(bytes[capacity]), kCanary) << "written past dstLen";
    return std::string(bytes.data(), count);
}

struct DecodeCase {
    const char* name;
    // A std::string built with an explicit length can hold a zero byte, which must be decoded like
    // any other.
    std::string bytes;
    std::u16string units;
};

// A byte that starts no valid sequence becomes the unit of its own value, and decoding goes
// on with the next byte.
const DecodeCase kDecodeCases[] = {
    {"ascii", "A", u"A"},
    {"two bytes", "\xC3\xA9", u"\u00E9"},
    {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
    {"cjk", "\xE4\xB8\xAD", u"\u4E2D"},
    {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"edges", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
     u"\u007F\u0080\u07FF\u0800\uFFFF\U00010000"},
    {"stray continuations", "\x80\xBF", u"\u0080\u00BF"},
    {"overlong C0", std::string("\xC0\x80", 2), u"\u00C0\u0080"},
    {"overlong C1", "\xC1\xBF", u"\u00C1\u00BF"},
    {"overlong E0", "\xE0\x9F\xBF", u"\u00E0\u009F\u00BF"},
    {"overlong F0", "\xF0\x8F\xBF\xBF", u"\u00F0\u008F\u00BF\u00BF"},
    {"encoded surrogate", "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},
    {"F5 to FF", "\xF5\xFE\xFF", u"\u00F5\u00FE\u00FF"},
    {"bad second byte",
     "\xC3"
     "A",
     u"\u00C3A"},
    {"bad third byte",
     "\xE2\x82"
     "A",
     u"\u00E2\u0082A"},
    {"bad fourth byte",
     "\xF0\x9F\x98"
     "A",
     u"\u00F0\u009F\u0098A"},
    {"cut after one", "A\xC3", u"A\u00C3"},
    {"cut after two", "A\xE2\x82", u"A\u00E2\u0082"},
    {"cut after three", "A\xF0\x9F\x98", u"A\u00F0\u009F\u0098"},
    {"zero byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"long ascii runs", "abcdefghijklmnop\xC3\xA9qrstuvwxyz012345",
     u"abcdefghijklmnop\u00E9qrstuvwxyz012345"},
    {"run broken by a stray byte", "abcdefg\x80hijklmnop", u"abcdefg\u0080hijklmnop"},
};

TEST(ConverterUtf8Test, DecodesValidSequencesAndPassesInvalidLeadBytes) {
    for (const auto& c : kDecodeCases) {
        // No byte gives more than one unit, so this capacity never cuts the result: four bytes for
        // U+1F600 give two units, four invalid bytes give four.
        EXPECT_EQ(Decode(c.bytes, c.bytes.size() + 1), c.units) << c.name;
        // Text already present must survive, and the returned length counts it too: decoding "A"
        // after "kept:" answers 6.
        String text(u"kept:");
        ConverterUTF8 converter;
        const auto source = ExactCopy(c.bytes);
        const int32_t length =
            converter.BytesToString(text, source.get(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(length, text.length()) << c.name;
        EXPECT_EQ(text, String(u"kept:") + String(c.units.data(), c.units.size())) << c.name;
    }
}

TEST(ConverterUtf8Test, DecodingStopsAtTheCapacityWithoutSplittingAPair) {
    // The text is four units: A, the two halves of the pair, and B. The literal is split because B
    // is a hex digit and would extend the escape.
    const std::string text =
        "A\xF0\x9F\x98\x80"
        "B";
    EXPECT_EQ(Decode(text, 0), u"");
    EXPECT_EQ(Decode(text, 1), u"A");
    // One slot is left but the pair needs two. Decoding stops there and does not go on to put B
    // into the free slot.
    EXPECT_EQ(Decode(text, 2), u"A");
    EXPECT_EQ(Decode(text, 3), u"A\U0001F600");
    EXPECT_EQ(Decode(text, 4), u"A\U0001F600B");
    EXPECT_EQ(Decode("abcdefghijkl", 9), u"abcdefghi");
    EXPECT_EQ(Decode("", 4), u"");
}

TEST(ConverterUtf8Test, BytesToStringReadsUpToTheZeroForANegativeLength) {
    ConverterUTF8 converter;
    String text;
    EXPECT_EQ(converter.BytesToString(text, "caf\xC3\xA9\0tail", -1), 4);
    EXPECT_EQ(text, String(u"caf\u00E9"));
    // Nothing is added, yet the answer is 4, the length of the text already there. The null
    // pointer below gives the same.
    EXPECT_EQ(converter.BytesToString(text, "", 0), 4);
    EXPECT_EQ(converter.BytesToString(text, nullptr, -1), 4);
}

struct EncodeCase {
    const char* name;
    std::u16string units;
    std::string bytes;
};

// A lone surrogate is encoded like any other unit of its size: D83D splits into D, 20 and 3D
// (hex), which gives ED A0 BD. Two surrogates in the wrong order are two lone ones, so they take
// six bytes and not four.
const EncodeCase kEncodeCases[] = {
    {"ascii", u"Az", "Az"},
    {"two bytes", u"\u00E9\u07FF", "\xC3\xA9\xDF\xBF"},
    {"three bytes", u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
    {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"highest pair", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    {"lone high surrogate", u"\xD800", "\xED\xA0\x80"},
    {"lone low surrogate", u"\xDC00", "\xED\xB0\x80"},
    {"high surrogate before a letter",
     u"\xD83D"
     "A",
     "\xED\xA0\xBD"
     "A"},
    {"low before high", u"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
    {"long ascii runs", u"abcdefghijklmnop\u00E9qrstuvwxyz", "abcdefghijklmnop\xC3\xA9qrstuvwxyz"},
};

TEST(ConverterUtf8Test, EncodesPairsAsOneSequenceAndLoneSurrogatesAsThree) {
    for (const auto& c : kEncodeCases) {
        // Four bytes per unit is the least room that raises no report, although no unit needs more
        // than three.
        EXPECT_EQ(Encode(c.units, 4 * c.units.size()), c.bytes) << c.name;
        ConverterUTF8 converter;
        std::vector<char> bytes(4 * c.units.size());
        const String text(c.units.data(), static_cast<int32_t>(c.units.size()));
        const int32_t count =
            converter.StringToBytes(bytes.data(), static_cast<int32_t>(bytes.size()), text);
        EXPECT_EQ(std::string(bytes.data(), static_cast<size_t>(count)), c.bytes) << c.name;
    }
}

// Less than four bytes of room per unit is reported, and nothing is written past dstLen: the
// sequences that fit whole are written.
TEST(ConverterUtf8Test, ShortOutputIsReportedAndNeverOverrun) {
    // Must exist before the first short call, since it collects the reports that are counted at
    // the end.
    test_support::AssertCapture capture;
    // All four bytes fit, but 4 / 2 units is 2, below the required 4, so the call is reported all
    // the same.
    EXPECT_EQ(Encode(u"A\u20AC", 4), "A\xE2\x82\xAC");
    // After A two bytes are left and the euro sign needs three, so it is dropped whole.
    EXPECT_EQ(Encode(u"A\u20AC", 3), "A");
    EXPECT_EQ(Encode(u"\U0001F600", 7), "\xF0\x9F\x98\x80");
    // Four units with 7 bytes: the first pair takes 4, and the 3 left cannot hold the second.
    EXPECT_EQ(Encode(u"\U0001F600\U0001F600", 7), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Encode(u"\u00E9", 1), "");
    EXPECT_EQ(Encode(u"\u00E9", 3), "\xC3\xA9");
    // No units means no report, whatever the room; this is why six reports are expected from seven
    // calls.
    EXPECT_EQ(Encode(u"", 0), "");
    const std::string report = test_support::AssertReport(
        "buffer_in_size==0 || buf_out_size/buffer_in_size >=4", "processor/converter_utf8", 93);
    const auto reports = capture.Reports();
    ASSERT_EQ(reports.size(), 6u);
    for (const auto& r : reports) EXPECT_EQ(r, report);
}

TEST(ConverterUtf8Test, StringToBytesOfABogusStringWritesNothing) {
    ConverterUTF8 converter;
    String bogus;
    bogus.setToBogus();
    char bytes[8] = {};
    EXPECT_EQ(converter.StringToBytes(bytes, sizeof bytes, bogus), 0);
    // A negative size counts as no room and must not be taken for a huge unsigned one.
    EXPECT_EQ(converter.StringToBytes(bytes, -1, String(u"a")), 0);
}

// Texts of every script round-trip, and agree with ICU's own UTF-8 conversion.
TEST(ConverterUtf8Test, RoundTripsTextsAsIcuDoes) {
    // Well-formed text only: u_strToUTF8 fails on a lone surrogate, where this converter writes
    // three bytes.
    const std::u16string texts[] = {
        u"",
        u"plain ASCII text",
        u"caf\u00E9 cr\u00E8me br\u00FBl\u00E9e, \u00C5ngstr\u00F6m",
        u"price: 12 \u20AC",
        u"\u4E2D\u6587\u6587\u672C \u65E5\u672C\u8A9E \uD55C\uAD6D\uC5B4",
        u"\U0001F600\U0001F680 emoji \U0001F44D\U0001F3FD",
        u"mixed A\u00E9\u20AC\u4E2D\U0001F600 end",
    };
    ConverterUTF8 converter;
    for (const auto& text : texts) {
        std::vector<char> bytes(converter.MaxBytesForLength(text.size()));
        const uint32_t count =
            converter.UnicodeToBytes(bytes.data(), bytes.size(), text.data(), text.size());
        // The extra byte leaves room for ICU's terminator, also for the empty text.
        std::vector<char> expected(4 * text.size() + 1);
        int32_t expected_length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strToUTF8(expected.data(), static_cast<int32_t>(expected.size()), &expected_length,
                    text.data(), static_cast<int32_t>(text.size()), &status);
        ASSERT_TRUE(U_SUCCESS(status));
        EXPECT_EQ(std::string(bytes.data(), count),
                  std::string(expected.data(), static_cast<size_t>(expected_length)));
        std::vector<UChar> units(text.size() + 1);
        const uint32_t decoded =
            converter.BytesToUnicode(units.data(), units.size(), bytes.data(), count);
        EXPECT_EQ(std::u16string(units.data(), decoded), text);
    }
}

TEST(ConverterUtf8Test, SizesAndErrorMode) {
    ConverterUTF8 converter;
    EXPECT_EQ(converter.MaxBytesForLength(0), 0u);
    // Four bytes per unit, the same ratio that the short-output check demands.
    EXPECT_EQ(converter.MaxBytesForLength(7), 28u);
    EXPECT_EQ(converter.MaxBytesForString(String(u"abc")), 12u);
    // There is no mode to choose, so 0 to 2, which ConverterICU accepts with a handle, are refused
    // here as well.
    for (int32_t mode : {0, 1, 2, 3}) EXPECT_FALSE(converter.SetErrorMode(mode));
}

}  // namespace
}  // namespace Processor
