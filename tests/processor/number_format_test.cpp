/*
 * Checks how number formats turn tagged values into text and read numbers back, first for the
 * radix-based format, then for the factory and the ICU-based one. Most tests are tables run
 * through two shared helpers: one compares the formatted text and returned length, the other the
 * parsed value and the count of characters taken. The literal texts with commas and points hold
 * only because the included ICU defaults set en_US before main. Tests that expect an assertion
 * create a capture before the call and then compare its reports.
 */
#include "processor/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "processor/number_format_hex.h"
#include "processor/number_format_icu.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"

namespace Processor {
namespace {

// The length is passed explicitly because ICU's buffer need not end in a null.
std::u16string Text(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

// The output starts with old text, so a format that appends, or leaves its output untouched when
// it has nothing to write, fails the comparison. The returned length must match the text.
std::u16string Formatted(const NumberFormat& format, const Variant& value, int32_t minDigits = 0) {
    String out(u"old text");
    const int32_t length = format.Format(out, value, minDigits);
    EXPECT_EQ(length, out.length());
    return Text(out);
}

struct FormatCase {
    int32_t radix;
    Variant value;
    int32_t min_digits;
    std::u16string expected;
};

TEST(NumberFormatHexTest, FormatsUnsignedDigits) {
    const uint64_t max64 = std::numeric_limits<uint64_t>::max();
    // The value's tag sets the width: -1 is 4294967295 as a 32-bit value and 18446744073709551615
    // as a 64-bit one. Zero still gives one digit when no minimum is asked. The minimum only adds
    // leading zeros and never shortens a number, and a negative minimum acts like none.
    const FormatCase cases[] = {
        {16, Variant::FromULong(255), 4, u"00FF"},
        {16, Variant::FromULong(255), 0, u"FF"},
        {10, Variant::FromULong(0), 0, u"0"},
        {16, Variant::FromULong(0), 0, u"0"},
        {10, Variant::FromULong(0), 3, u"000"},
        {10, Variant::FromLong(-1), 0, u"4294967295"},  // the low 32 bits, unsigned
        {16, Variant::FromLong(-2), 0, u"FFFFFFFE"},
        {10, Variant::FromLong64(-1), 0, u"18446744073709551615"},
        {10, Variant::FromULong64(max64), 0, u"18446744073709551615"},
        {16, Variant::FromULong64(max64), 0, u"FFFFFFFFFFFFFFFF"},
        {16, Variant::FromULong64(0xABCDEF0123456789u), 0, u"ABCDEF0123456789"},
        {10, Variant::FromULong64(1000000000000000000u), 0, u"1000000000000000000"},
        {10, Variant::FromULong64(10), 0, u"10"},
        {10, Variant::FromULong64(99), 0, u"99"},
        {10, Variant::FromULong64(100), 0, u"100"},
        {10, Variant::FromLong(42), -5, u"42"},
        // Format writes into 33 units at the most.
        {10, Variant::FromULong(7), 40, std::u16string(32, u'0') + u"7"},
    };
    for (const auto& c : cases) {
        const NumberFormatHEX format(c.radix);
        EXPECT_EQ(Formatted(format, c.value, c.min_digits), c.expected)
            << c.radix << " " << c.value.GetUInt64();
    }
}

TEST(NumberFormatHexTest, FormatToBufferKeepsToTheCapacity) {
    struct Case {
        uint64_t value;
        size_t capacity;
        int32_t min_digits;
        std::u16string expected;
    };
    // When space runs out the high digits are lost, so 12345 in two units gives "45". The returned
    // length is the number of units written, not the number needed, so a caller cannot detect the
    // cut from it.
    const Case cases[] = {
        {12345, 2, 0, u"45"},  // the least significant digits
        {12345, 5, 0, u"12345"},    {12345, 0, 0, u""},
        {5, 4, 10, u"0005"},  // zeros only while there is room
        {5, 10, 10, u"0000000005"}, {123, 2, 6, u"23"},
    };
    const NumberFormatHEX format(10);
    for (const auto& c : cases) {
        // Two extra marked units lie past the stated capacity. They make an overrun visible and
        // keep the buffer non-empty when the capacity is 0.
        std::vector<UChar> buffer(c.capacity + 2, u'#');
        const int32_t length = format.FormatToBuffer(buffer.data(), c.capacity,
                                                     Variant::FromULong64(c.value), c.min_digits);
        EXPECT_EQ(std::u16string(buffer.data(), static_cast<size_t>(length)), c.expected)
            << c.value << " in " << c.capacity;
        EXPECT_EQ(buffer[c.capacity], u'#') << "nothing written past the capacity";
    }
}

TEST(NumberFormatHexTest, OtherTagsAreAnAssertion) {
    const NumberFormatHEX format(16);
    for (const Variant& value : {Variant::FromDouble(1.5), Variant::FromString(String(u"1")),
                                 Variant::FromBool(true), Variant()}) {
        // A new capture for each value keeps the counts apart. It must exist before the first
        // format call.
        test_support::AssertCapture capture;
        UChar buffer[4] = {u'#', u'#', u'#', u'#'};
        // An unsupported tag writes nothing, not even the two zeros the minimum asks for.
        EXPECT_EQ(format.FormatToBuffer(buffer, 4, value, 2), 0);
        EXPECT_EQ(buffer[0], u'#');
        EXPECT_EQ(Formatted(format, value), u"");
        EXPECT_EQ(capture.Reports(),
                  std::vector<std::string>(
                      2, test_support::AssertReport("false", "processor/number_format_hex", 61)));
    }
}

// `taken` counts every character used from the start, including a sign and a "0x" prefix. `radix`
// serves only callers that build a format from it; `ExpectParse` ignores it.
struct ParseCase {
    int32_t radix;
    std::u16string text;
    double value;
    int32_t taken;
};

void ExpectParse(const NumberFormat& format, const ParseCase& c) {
    // Narrowing each unit gives a readable failure message, which works because the table texts
    // are ASCII.
    const std::string name(c.text.begin(), c.text.end());
    // Starting at -1 proves that the count is written even when nothing is parsed, since those
    // cases expect 0.
    int32_t taken = -1;
    EXPECT_EQ(format.Parse(String(c.text.data(), static_cast<int32_t>(c.text.size())), &taken),
              c.value)
        << name;
    EXPECT_EQ(taken, c.taken) << name;
}

TEST(NumberFormatHexTest, ParsesTheNumberAtTheStart) {
    // A "0x" prefix switches even the decimal format to base 16, so "-0x10" is -16 with five
    // characters taken. It counts only once: "0x0x1" stops at the second "x" after three. A sign
    // or prefix without digits is still taken, with the value 0. A letter that is no digit in the
    // radix ends the number, as "G" does in "FG".
    const ParseCase cases[] = {
        {10, u"123abc", 123, 3},
        {10, u"0x1F", 31, 4},
        {10, u"0X1f", 31, 4},
        {10, u"12x3", 12, 2},  // "x" only after a leading zero
        {10, u"-42", -42, 3},
        {10, u"+7", 7, 2},
        {10, u"+-5", 0, 1},
        {10, u"5-", 5, 1},  // a sign only before the first digit
        {10, u".5", 0, 0},
        {10, u"5,", 5, 1},
        {10, u"5/", 5, 1},
        {10, u"", 0, 0},
        {10, u" 5", 0, 0},
        {10, u"0x", 0, 2},
        {10, u"0x0x1", 0, 3},
        {10, u"-0x10", -16, 5},
        {10, u"007", 7, 3},
        {10, u"5{", 5, 1},
        {10, u"18446744073709551615", 18446744073709551615.0, 20},
        {16, u"ff", 255, 2},
        {16, u"FG", 15, 1},
        {16, u"0x10", 16, 4},
        {16, u"7fffffff", 2147483647, 8},
        // Only "0"-"9" and letters are digits: the characters between "9" and "A" and between
        // "Z" and "a" end the number.
        {10, u"12:30", 12, 2},
        {10, u"9@", 9, 1},
        {16, u"F[", 15, 1},
        {16, u"A`", 10, 1},
        {10, u"1;", 1, 1},
    };
    for (const auto& c : cases) ExpectParse(NumberFormatHEX(c.radix), c);
    // The count is optional, so a null pointer is accepted.
    EXPECT_EQ(NumberFormatHEX(10).Parse(String(u"99"), nullptr), 99);
}

// A value beyond 64 bits does not wrap to a small number: it is read as the nearest double.
TEST(NumberFormatHexTest, ParsesLargeValuesWithoutWrapping) {
    int32_t taken = 0;
    // This is 2 to the power of 64, which would become 0 in 64-bit arithmetic.
    EXPECT_EQ(NumberFormatHEX(10).Parse(String(u"18446744073709551616"), &taken),
              18446744073709551616.0);
    EXPECT_EQ(taken, 20);
    // The comparison allows for a few units of rounding in the last place, since 27 digits cannot
    // be held exactly in a double.
    EXPECT_DOUBLE_EQ(NumberFormatHEX(10).Parse(String(u"123456789012345678901234567"), &taken),
                     1.23456789012345678901234567e26);
    EXPECT_EQ(taken, 27);
    // The sign and 17 hex digits make 18 characters. The sign still applies to a value past 64
    // bits.
    EXPECT_EQ(NumberFormatHEX(16).Parse(String(u"-1FFFFFFFFFFFFFFFF"), &taken),
              -36893488147419103231.0);
    EXPECT_EQ(taken, 18);
}

TEST(NumberFormatFactoryTest, KindsGiveTheirFormats) {
    EXPECT_EQ(Formatted(*CreateNumberFormat(kHexNumberFormat), Variant::FromULong(255)), u"FF");
    // Kinds the factory does not know fall back to decimal digits instead of failing.
    for (int32_t kind : {int32_t{kDecimalNumberFormat}, 3, 7, -1})
        EXPECT_EQ(Formatted(*CreateNumberFormat(kind), Variant::FromULong(255)), u"255") << kind;
    EXPECT_EQ(Formatted(*CreateNumberFormat(kLocaleNumberFormat), Variant::FromULong(12345)),
              u"12,345");
}

TEST(NumberFormatIcuTest, FormatsByTheLocale) {
    const auto format = CreateNumberFormat(kLocaleNumberFormat);
    struct Case {
        Variant value;
        int32_t min_digits;
        std::u16string expected;
    };
    // Doubles and 32-bit integers go through the locale, with at most three fraction digits by
    // default, so 2/3 becomes "0.667". The 64-bit tags give ungrouped unsigned digits and do
    // honour the minimum: 1234567 with ten digits is "0001234567".
    const Case cases[] = {
        {Variant::FromDouble(1234.5), 0, u"1,234.5"},
        {Variant::FromDouble(-0.125), 0, u"-0.125"},
        {Variant::FromDouble(2.0 / 3.0), 0, u"0.667"},
        {Variant::FromLong(-1234567), 9, u"-1,234,567"},  // no minimum digits for ICU's kinds
        {Variant::FromULong(4294967295u), 0, u"4,294,967,295"},
        {Variant::FromLong64(-1), 0, u"18446744073709551615"},  // plain digits, unsigned
        {Variant::FromULong64(1234567), 10, u"0001234567"},
        {Variant::FromDate(1.5e12), 0, u""},  // ICU formats numbers only
        {Variant::FromString(String(u"12")), 0, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(Formatted(*format, c.value, c.min_digits), c.expected);

    // The capture starts after the table, so the single expected report belongs to the Bool value
    // alone.
    test_support::AssertCapture capture;
    EXPECT_EQ(Formatted(*format, Variant::FromBool(true)), u"");
    EXPECT_EQ(capture.Reports(), std::vector<std::string>{test_support::AssertReport(
                                     "false", "processor/number_format_icu", 97)});
}

TEST(NumberFormatIcuTest, FractionDigitsAndPatterns) {
    auto format = CreateNumberFormat(kLocaleNumberFormat);
    // The limit stays on the format object until it is set again.
    format->SetMaxFractionDigits(1);
    EXPECT_EQ(Formatted(*format, Variant::FromDouble(1.26)), u"1.3");
    format->SetMaxFractionDigits(0);
    EXPECT_EQ(Formatted(*format, Variant::FromDouble(2.5)), u"2");  // half-even
    EXPECT_EQ(Formatted(*format, Variant::FromDouble(3.5)), u"4");

    struct Case {
        const char16_t* pattern;
        Variant value;
        std::u16string expected;
    };
    // Padding and fixed decimals come from the pattern here, as the minimum passed is 0. The
    // percent sign multiplies by 100, and quotes make "#" a literal character.
    const Case cases[] = {
        {u"#,##0.00", Variant::FromDouble(1234.5), u"1,234.50"},
        {u"0000", Variant::FromLong(42), u"0042"},
        {u"#", Variant::FromDouble(7.6), u"8"},
        {u"0.0#%", Variant::FromDouble(0.1234), u"12.34%"},
        {u"'#'0", Variant::FromULong(5), u"#5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatted(*CreateNumberFormatFromPattern(String(c.pattern)), c.value), c.expected)
            << std::u16string(c.pattern).size();
}

// A pattern ICU refuses gives a format that writes and reads nothing, with a valid text.
TEST(NumberFormatIcuTest, ARefusedPatternWritesNothing) {
    // A second decimal point makes the pattern invalid. The factory still returns a usable object,
    // so callers need no null check for this case.
    const auto format = CreateNumberFormatFromPattern(String(u"0.0.0"));
    String out(u"old");
    EXPECT_EQ(format->Format(out, Variant::FromDouble(1.5), 0), 0);
    // A bogus ICU string differs from an empty one, so both states are checked.
    EXPECT_FALSE(out.isBogus());
    EXPECT_TRUE(out.isEmpty());
    int32_t taken = -1;
    EXPECT_EQ(format->Parse(String(u"12"), &taken), 0.0);
    EXPECT_EQ(taken, 0);
    // Without an ICU format a double has no text, but a 64-bit value still prints because its
    // digits do not depend on ICU.
    const NumberFormatICU none(nullptr);
    EXPECT_EQ(Formatted(none, Variant::FromDouble(1.5)), u"");
    EXPECT_EQ(Formatted(none, Variant::FromLong64(15)), u"15");
}

TEST(NumberFormatIcuTest, FormatToBufferCopiesOnlyAWholeText) {
    const auto format = CreateNumberFormat(kLocaleNumberFormat);
    UChar buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Unlike the radix format, this returns the full length whether or not the text fits. A caller
    // must compare it with the capacity: 7 against 8 means the text was copied, while 7 against 4
    // means the buffer was left as it was.
    EXPECT_EQ(format->FormatToBuffer(buffer, 8, Variant::FromDouble(1234.5), 0), 7);
    EXPECT_EQ(std::u16string(buffer, 7), u"1,234.5");
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(format->FormatToBuffer(buffer, 4, Variant::FromDouble(1234.5), 0), 7);
    EXPECT_EQ(std::u16string(buffer, 8), u"########");
}

TEST(NumberFormatIcuTest, ParsesByTheLocale) {
    const auto format = CreateNumberFormat(kLocaleNumberFormat);
    // The radix is 0 because the format is made once from the locale. Grouping commas are accepted
    // and counted, so "1,234.5xyz" takes seven characters. Text without a leading number gives 0
    // with nothing taken.
    const ParseCase cases[] = {
        {0, u"1,234.5xyz", 1234.5, 7},
        {0, u"42", 42, 2},
        {0, u"-3.25", -3.25, 5},
        {0, u"12345678901234", 12345678901234.0, 14},
        {0, u"abc", 0, 0},
        {0, u"", 0, 0},
    };
    for (const auto& c : cases) ExpectParse(*format, c);
}

}  // namespace
}  // namespace Processor
