/*
 * Runs the decimal and hexadecimal writers on a buffer of marker units and compares exactly what
 * they wrote, terminator and blanks included. The writers return no length here, so the first
 * marker left over shows where the output ended. The flags are bits that combine freely, and the
 * tables go through their combinations.
 */
#include "enterprise/common/strings/number_format.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr char16_t kUntouched = u'#';

// What the writer put into a buffer of untouched units (terminators included).
template <typename Writer>
std::u16string Written(Writer write) {
    // Large enough for the longest output here: a decimal takes 20 digits and a terminator. The
    // marker must not be a character that a writer puts out, or the result would be cut short.
    std::u16string buffer(40, kUntouched);
    write(buffer.data());
    return buffer.substr(0, buffer.find(kUntouched));
}

// 0x04 adds the terminator and 0x01 aligns to the right in a field of 20 units, the digit count of
// UINT64_MAX: 305 gets 17 blanks. With 0x06 the terminator follows the digits directly, and the
// rest of the blanked field stays behind it.
TEST(NumberFormatTest, DecimalWithEveryFlag) {
    const std::u16string nul(1, u'\0');
    const struct {
        uint64_t value;
        uint32_t flags;
        std::u16string expected;
    } kCases[] = {
        {0, 0x04, u"0" + nul},
        {0, 0, u"0"},
        {7, 0, u"7"},
        {1234567890, 0x04, u"1234567890" + nul},
        {UINT64_MAX, 0x04, u"18446744073709551615" + nul},
        {10000000000000000000ull, 0, u"10000000000000000000"},
        {7, 0x01, std::u16string(19, u' ') + u"7"},
        {305, 0x05, std::u16string(17, u' ') + u"305" + nul},
        // 0x02 blanks the field first; the shortest form then overwrites its start.
        {42, 0x02, u"42" + std::u16string(18, u' ')},
        {42, 0x06, u"42" + nul + std::u16string(17, u' ')},
        {42, 0x03, std::u16string(18, u' ') + u"42"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Written([&](char16_t* b) { Common::FormatDecimal(b, c.value, c.flags); }),
                  c.expected)
            << c.value << " flags " << c.flags;
    }
}

// 0x20 puts "0x" in front and 0x40 an "h" behind; 0x10 turns these letters, not the digits, to
// upper case and does nothing alone. With the suffix but no prefix a further 0 is put in front,
// even when the first digit is already 0.
TEST(NumberFormatTest, HexWritersWithEveryFlag) {
    const std::u16string nul(1, u'\0');
    const struct {
        uint32_t flags;
        std::u16string expected;
    } kByteCases[] = {
        {0x04, u"0A" + nul},    {0x00, u"0A"},          {0x24, u"0x0A" + nul},
        {0x34, u"0X0A" + nul},  {0x44, u"00Ah" + nul},  {0x54, u"00AH" + nul},
        {0x64, u"0x0Ah" + nul}, {0x74, u"0X0AH" + nul}, {0x10, u"0A"},
    };
    for (const auto& c : kByteCases) {
        EXPECT_EQ(Written([&](char16_t* b) { Common::FormatHexByte(b, 0x0A, c.flags); }),
                  c.expected)
            << c.flags;
        std::string narrow(40, '#');
        Common::FormatHexByteNarrow(narrow.data(), 0x0A, c.flags);
        narrow.resize(narrow.find('#'));
        EXPECT_EQ(std::u16string(narrow.begin(), narrow.end()), c.expected) << c.flags;
    }
    // The digit count follows the type and not the value, so 0x1 as a dword below is written with
    // 8 digits.
    EXPECT_EQ(Written([](char16_t* b) { Common::FormatHexWord(b, 0x1234, 0x04); }), u"1234" + nul);
    EXPECT_EQ(Written([](char16_t* b) { Common::FormatHexWord(b, 0xBEEF, 0x60); }), u"0xBEEFh");
    EXPECT_EQ(Written([](char16_t* b) { Common::FormatHexDword(b, 0xDEAD00FF, 0x04); }),
              u"DEAD00FF" + nul);
    EXPECT_EQ(Written([](char16_t* b) { Common::FormatHexDword(b, 0x1, 0x24); }),
              u"0x00000001" + nul);
    EXPECT_EQ(Written([](char16_t* b) { Common::FormatHexQword(b, 0x0123456789ABCDEFull, 0x04); }),
              u"0123456789ABCDEF" + nul);
    EXPECT_EQ(Written([](char16_t* b) { Common::FormatHexQword(b, 0, 0x40); }),
              u"0" + std::u16string(16, u'0') + u"h");
}

}  // namespace
