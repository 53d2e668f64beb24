/*
 * Checks how byte counts become texts such as "1.5 KB" and how such texts are read back. A
 * SizeFormat first settles a unit, then a number of decimals that depends on the size of the value
 * in that unit, and writes the number with its unit word; Parse goes the other way and also tells
 * how many characters it used. Units step by 1024, but the automatic choice moves up at 1000.
 * Arguments outside the tables raise an assertion report, which the tests capture, and the call
 * still gives a result.
 */
#include "processor/size_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"

namespace Processor {
namespace {

using test_support::AssertCapture;
using test_support::AssertReport;

constexpr double kKB = 1024.0;
// The factors are doubles, so products such as 123456 * kTB don't overflow an integer.
constexpr double kTB = kKB * kKB * kKB * kKB;

std::u16string Text(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<size_t>(s.length()));
}

// The output starts with old text, so a Format that appended to it would fail the comparison. The
// returned length must match the text as well.
std::u16string Formatted(const SizeFormat& format, int32_t unit, int32_t decimals, double value) {
    String out(u"old text");
    const int32_t length = format.Format(out, unit, decimals, value);
    EXPECT_EQ(length, out.length());
    return Text(out);
}

TEST(SizeFormatTest, FormatsWithEveryUnit) {
    const auto format = CreateSizeFormat();
    struct Case {
        int32_t unit;
        int32_t decimals;
        double value;
        std::u16string expected;
    };
    // The automatic unit changes at 1000, not 1024: 999 stays in bytes, while 1000 / 1024 = 0.9766
    // is shown as 0.977 KB. TB is the largest unit, so 123456 TB is only grouped. Decimals are an
    // upper limit, since trailing zeros are dropped: 1536 bytes with 2 decimals has none. Halves
    // go to the even digit, so 1.25 GB with one decimal gives 1.2.
    const Case cases[] = {
        {kSizeAutoUnit, kSizeAutoDecimals, 0, u"0 bytes"},
        {kSizeAutoUnit, kSizeAutoDecimals, 999, u"999 bytes"},
        {kSizeAutoUnit, kSizeAutoDecimals, 1000, u"0.977 KB"},
        {kSizeAutoUnit, kSizeAutoDecimals, 1536, u"1.5 KB"},
        {kSizeAutoUnit, kSizeAutoDecimals, 1048576, u"1 MB"},
        {kSizeAutoUnit, kSizeAutoDecimals, 25.5 * kKB * kKB * kKB, u"25.5 GB"},
        {kSizeAutoUnit, kSizeAutoDecimals, 5 * kTB, u"5 TB"},
        {kSizeAutoUnit, kSizeAutoDecimals, 1023 * kTB, u"1,023 TB"},
        {kSizeAutoUnit, kSizeAutoDecimals, 123456 * kTB, u"123,456 TB"},
        {kSizeKB, 0, 1536, u"2 KB"},  // ICU rounds half to even
        {kSizeKB, 0, 2560, u"2 KB"},
        {kSizeBytes, 2, 1536, u"1,536 bytes"},
        {kSizeMB, kSizeAutoDecimals, 512, u"0 MB"},  // 3 decimals of 0.00049
        {kSizeMB, kSizeAutoDecimals, 1048576, u"1 MB"},
        {kSizeGB, 1, 1.25 * kKB * kKB * kKB, u"1.2 GB"},
        {kSizeTB, 3, 1.0625 * kTB, u"1.062 TB"},
        {kSizeAutoUnit, 0, 150 * kKB, u"150 KB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatted(*format, c.unit, c.decimals, c.value), c.expected) << c.value;
}

// A unit or number of decimals outside the tables is reported and then taken as the nearest
// valid one.
TEST(SizeFormatTest, ValuesOutsideTheTablesAreClamped) {
    const auto format = CreateSizeFormat();
    const std::string unit_report =
        AssertReport("tmpDsu < DSU__SIZE", "processor/size_format_impl", 58);
    const std::string decimals_report =
        AssertReport("tmpIndex < DISK_SIZE_FORMAT_COUNT", "processor/size_format_impl", 112);
    struct Case {
        int32_t unit;
        int32_t decimals;
        std::u16string expected;
        std::string report;
    };
    // The value is 1536 in each case. Unit 6 becomes TB, where 1536 bytes round to 0; unit -3
    // becomes bytes. Decimals 4 and 1000 become 3, which still shows 1.5, and -2 becomes 0, which
    // rounds 1.5 to 2.
    const Case cases[] = {
        {6, kSizeAutoDecimals, u"0 TB", unit_report},
        {-3, kSizeAutoDecimals, u"1,536 bytes", unit_report},
        {kSizeKB, 4, u"1.5 KB", decimals_report},
        {kSizeKB, 1000, u"1.5 KB", decimals_report},
        {kSizeKB, -2, u"2 KB", decimals_report},
    };
    for (const auto& c : cases) {
        // A new capture for each case starts with no reports, so the comparison demands exactly
        // one report per call.
        AssertCapture capture;
        EXPECT_EQ(Formatted(*format, c.unit, c.decimals, 1536), c.expected) << c.unit;
        EXPECT_EQ(capture.Reports(), std::vector<std::string>{c.report}) << c.unit;
    }
    AssertCapture capture;
    EXPECT_EQ(format->ChooseUnit(9, 10), kSizeTB);
    EXPECT_EQ(format->ChooseDecimals(-1, 3, 1536), 0);  // unit 0: 1536 bytes
    // Two reports, one from each call above: unit 9 and unit -1 are both outside the table.
    EXPECT_EQ(capture.Reports(), std::vector<std::string>(2, unit_report));
}

TEST(SizeFormatTest, ChoosesUnitsAndDecimals) {
    const auto format = CreateSizeFormat();
    // The given unit is the smallest one allowed, and the value is in bytes: 10 bytes stay in MB.
    // From bytes, 2000000 is 1953 KB, which is at least 1000, so it moves on to MB.
    EXPECT_EQ(format->ChooseUnit(kSizeMB, 10), kSizeMB);
    EXPECT_EQ(format->ChooseUnit(kSizeBytes, 2000000), kSizeMB);
    EXPECT_EQ(format->ChooseUnit(kSizeBytes, 999), kSizeBytes);
    EXPECT_EQ(format->ChooseUnit(kSizeBytes, 1000), kSizeKB);
    EXPECT_EQ(format->ChooseUnit(kSizeBytes, 999 * kKB * kKB * kKB), kSizeGB);
    EXPECT_EQ(format->ChooseUnit(kSizeBytes, 1000 * kKB * kKB * kKB), kSizeTB);
    EXPECT_EQ(format->ChooseUnit(kSizeKB, -5), kSizeKB);

    // The size of the value in its unit sets the decimals: 3 below 10, 2 below 100, 1 below 1000
    // and 0 from there on. The second argument can lower this but not raise it: 150 KB gets 1
    // despite a limit of 2.
    EXPECT_EQ(format->ChooseDecimals(kSizeAutoUnit, 1, 1536), 1);
    EXPECT_EQ(format->ChooseDecimals(kSizeAutoUnit, -1, 1536), 3);  // -1: no limit
    EXPECT_EQ(format->ChooseDecimals(kSizeBytes, -1, 1000), 0);
    EXPECT_EQ(format->ChooseDecimals(kSizeBytes, -1, 999), 1);
    EXPECT_EQ(format->ChooseDecimals(kSizeBytes, -1, 99), 2);
    EXPECT_EQ(format->ChooseDecimals(kSizeBytes, -1, 9), 3);
    EXPECT_EQ(format->ChooseDecimals(kSizeKB, 2, 150 * kKB), 1);
    EXPECT_EQ(format->ChooseDecimals(kSizeKB, 0, 1.5 * kKB), 0);
}

TEST(SizeFormatTest, FormatToBufferCopiesOnlyAWholeText) {
    const auto format = CreateSizeFormat();
    UChar buffer[8] = {u'#', u'#', u'#', u'#', u'#', u'#', u'#', u'#'};
    EXPECT_EQ(format->FormatToBuffer(buffer, 8, kSizeAutoUnit, kSizeAutoDecimals, 1536), 6);
    EXPECT_EQ(std::u16string(buffer, 6), u"1.5 KB");
    // One character of room at the end of the array can't hold the six. The full length is still
    // returned, so a caller must compare it with the capacity before using the buffer.
    EXPECT_EQ(format->FormatToBuffer(buffer + 7, 1, kSizeAutoUnit, kSizeAutoDecimals, 1536), 6);
    EXPECT_EQ(buffer[7], u'#');
}

TEST(SizeFormatTest, ParsesNumbersWithUnitWords) {
    const auto format = CreateSizeFormat();
    struct Case {
        std::u16string text;
        int32_t default_unit;
        double value;
        int32_t taken;
    };
    // The default unit applies when no unit word is recognised: "7 XB" with KB is 7 * 1024 = 7168.
    // With the automatic unit as default such a number gives 0, though its characters still count
    // as taken. The blanks after the number are taken too, hence 2 for "7 XB" and 5 for "4  MB
    // left". A recognised word overrides the default, in upper or lower case.
    const Case cases[] = {
        {u"1.5 kb", kSizeAutoUnit, 1536, 6},
        {u"2TB", kSizeAutoUnit, 2 * kTB, 3},
        {u"3 gB", kSizeBytes, 3 * kKB * kKB * kKB, 4},
        {u"4  MB left", kSizeBytes, 4 * kKB * kKB, 5},
        {u"10 bytes", kSizeAutoUnit, 10, 8},
        {u"10 Bytes", kSizeKB, 10, 8},
        {u"1,024 KB", kSizeAutoUnit, 1024 * kKB, 8},
        {u"12", kSizeBytes, 12, 2},
        {u"12", kSizeAutoUnit, 0, 2},
        {u"12", kSizeMB, 12 * kKB * kKB, 2},
        {u"0 KB", kSizeAutoUnit, 0, 1},  // a unit after a zero is not taken
        {u"7 XB", kSizeKB, 7168, 2},
        {u"7 XB", kSizeAutoUnit, 0, 2},
        {u"KB", kSizeKB, 0, 0},
        {u"", kSizeKB, 0, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a Parse that doesn't set it is noticed.
        int32_t taken = -1;
        const String text(c.text.data(), static_cast<int32_t>(c.text.size()));
        EXPECT_EQ(format->Parse(text, &taken, c.default_unit), c.value)
            << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(taken, c.taken) << std::string(c.text.begin(), c.text.end());
    }
    EXPECT_EQ(format->Parse(String(u"1 KB"), nullptr, kSizeBytes), kKB);
}

// What Format writes, Parse reads back (to the precision shown).
TEST(SizeFormatTest, ParsesWhatItFormats) {
    const auto format = CreateSizeFormat();
    // These values lose nothing at three decimals. 1000 would not work here: it is written as
    // 0.977 KB, which reads back as 1000.448.
    for (double value : {0.0, 999.0, 1536.0, 3.0 * kKB * kKB, 7.25 * kKB * kKB * kKB, 42 * kTB}) {
        String text;
        format->Format(text, kSizeAutoUnit, kSizeAutoDecimals, value);
        int32_t taken = 0;
        EXPECT_EQ(format->Parse(text, &taken, kSizeAutoUnit), value) << value;
        // Zero is written as "0 bytes", but a unit after a zero is not taken, so one character is
        // used.
        EXPECT_EQ(taken, value == 0 ? 1 : text.length()) << value;
    }
}

}  // namespace
}  // namespace Processor
