// The number writers and the number, size, time-span and error formats of the TextFormat
// library (English catalog, en_US).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/error_parameters.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"
#include "text_format/error_format.h"
#include "text_format/number_format.h"
#include "text_format/number_writers.h"
#include "text_format/size_format.h"
#include "text_format/time_span_format.h"

namespace {

using test_support::AssertCapture;
using test_support::AssertReport;

TEST(TextFormatNumberWritersTest, WritePlainDigits) {
    // INT64_MIN is the edge of the signed writers: its magnitude, 2^63 or hexadecimal
    // 8000000000000000, does not fit a positive int64_t. Doubles get nine decimals, rounded, so
    // -2/3 ends in 7.
    const struct {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {TextFormat::UnsignedDecimalText(0), u"0"},
        {TextFormat::UnsignedDecimalText(UINT64_MAX), u"18446744073709551615"},
        {TextFormat::SignedDecimalText(-1234567), u"-1234567"},
        {TextFormat::SignedDecimalText(INT64_MIN), u"-9223372036854775808"},
        {TextFormat::HexText(0), u"0"},
        {TextFormat::HexText(0xABCDEF0123456789ull), u"ABCDEF0123456789"},
        {TextFormat::Hex32Text(0x40001), u"40001"},
        {TextFormat::SignedHexText(-255), u"-FF"},
        {TextFormat::SignedHexText(INT64_MIN), u"-8000000000000000"},
        {TextFormat::DoubleText(0.5), u"0.500000000"},
        {TextFormat::DoubleText(-2.0 / 3.0), u"-0.666666667"},
        {TextFormat::DoubleText(0.0), u"0.000000000"},
        {TextFormat::DoubleText(std::numeric_limits<double>::infinity()), u"inf"},
        {TextFormat::DoubleText(-std::numeric_limits<double>::infinity()), u"-inf"},
        {TextFormat::DoubleText(std::nan("")), u"nan"},
    };
    // The texts were computed while the table was built, so this loop only compares.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
    // The largest double is written whole, not cut to a buffer.
    EXPECT_EQ(TextFormat::DoubleText(std::numeric_limits<double>::max()).size(), 309u + 10u);
}

TEST(TextFormatNumberFormatTest, WritesTheLocaleForms) {
    const auto format = TextFormat::CreateNumberFormat();
    EXPECT_EQ(format->FormatDouble(1234.5), u"1,234.5");
    EXPECT_EQ(format->FormatSigned(-9876543210), u"-9,876,543,210");
    // 2^63 - 1, the largest value that still fits a signed 64-bit integer, is written with
    // grouping. The value in the capture below, 2^64 - 1, comes out as plain digits with one
    // assertion report.
    EXPECT_EQ(format->FormatUnsigned(9223372036854775807ull), u"9,223,372,036,854,775,807");
    AssertCapture capture;
    EXPECT_EQ(format->FormatUnsigned(18446744073709551615ull), u"18446744073709551615");
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{AssertReport("false", "text_format/number_format_icu", 55)});
}

TEST(TextFormatNumberFormatTest, ParsesFromTheStart) {
    const auto format = TextFormat::CreateNumberFormat();
    // read is the number of characters used, grouping commas included: "1,024x" gives 5. When no
    // number starts the text, read is 0 and value keeps the -1 set before the call.
    const struct {
        std::u16string text;
        int32_t read;
        double value;
    } cases[] = {
        {u"1.5 kb", 3, 1.5}, {u"12", 2, 12}, {u"1,024x", 5, 1024},
        {u"-7", 2, -7},      {u"x1", 0, -1}, {u"", 0, -1},
    };
    for (const auto& c : cases) {
        double value = -1;
        EXPECT_EQ(format->Parse(c.text, value), c.read);
        EXPECT_EQ(value, c.value);
    }
    // A second format, so the limit on digits does not touch the first. 2.25 is exact in binary
    // and lies halfway between 2.2 and 2.3; the tie goes to the even digit.
    auto digits = TextFormat::CreateNumberFormat();
    digits->SetMaxFractionDigits(1);
    EXPECT_EQ(digits->FormatDouble(2.25), u"2.2");
}

TEST(TextFormatSizeFormatTest, ChoosesUnitsAndDigits) {
    const auto format = TextFormat::CreateSizeFormat();
    // A unit is used up to 999 of it: 999 stays in bytes, but 1000 becomes 1000 / 1024 = 0.977 KB,
    // and 1022976 is exactly 999 KB. TB is the last unit, so 5e15 stays at 4,547 TB.
    const struct {
        double size;
        std::u16string expected;
    } cases[] = {
        {0, u"0 bytes"},   {999, u"999 bytes"},      {1000, u"0.977 KB"},   {1536, u"1.5 KB"},
        {10240, u"10 KB"}, {1022976, u"999 KB"},     {1073741824, u"1 GB"}, {5e15, u"4,547 TB"},
        {-5, u"-5 bytes"}, {123456789, u"117.7 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(format->Format(c.size), c.expected) << c.size;
    // With a unit given, no better one is sought: 1024 bytes in MB are 1 / 1024, rounded to 0.001.
    EXPECT_EQ(format->Format(TextFormat::SU_KB, 2048), u"2 KB");
    EXPECT_EQ(format->Format(TextFormat::SU_MB, 1024), u"0.001 MB");
    EXPECT_EQ(format->FormatWithDigits(0, 1536), u"2 KB");
    // The argument between unit and size is the number of digits.
    EXPECT_EQ(format->Format(TextFormat::SU_BYTES, 1, 1536), u"1,536 bytes");
    // The name carries its own leading blank, which separates it from the number.
    EXPECT_EQ(format->GetUnitName(TextFormat::SU_GB), u" GB");
    EXPECT_EQ(format->GetUnitFactor(TextFormat::SU_TB), 1099511627776.0);
    // Both sides of the limit: exactly 999 KB is still KB, one byte more is MB.
    EXPECT_EQ(format->GetUnitForSize(999.0 * 1024), TextFormat::SU_KB);
    EXPECT_EQ(format->GetUnitForSize(999.0 * 1024 + 1), TextFormat::SU_MB);
}

TEST(TextFormatSizeFormatTest, ReportsAUnitOutsideTheTable) {
    const auto format = TextFormat::CreateSizeFormat();
    // Three calls with a unit outside the table, one past the end, negative and 9, give three
    // equal reports. Formatting and naming then return empty text, and Parse returns 0 and leaves
    // size at 7.
    AssertCapture capture;
    EXPECT_EQ(format->Format(TextFormat::SU_SIZE, 1), u"");
    EXPECT_EQ(format->GetUnitName(-1), u"");
    double size = 7;
    EXPECT_EQ(format->Parse(9, u"1", size), 0);
    EXPECT_EQ(size, 7);
    const std::string report = AssertReport("unit < SU_SIZE", "text_format/size_format_impl", 83);
    EXPECT_EQ(capture.Reports(), std::vector<std::string>(3, report));
}

TEST(TextFormatSizeFormatTest, ParsesNumbersWithUnitNames) {
    const auto format = TextFormat::CreateSizeFormat();
    // Unit names match in either case and after several blanks, and may be followed directly by
    // other letters: "1 tbx" uses 4 characters. Blanks count as read only when a unit name
    // follows, so "5 " gives 1.
    const struct {
        std::u16string text;
        int32_t read;
        double size;
    } cases[] = {
        {u"1.5 kb", 6, 1536},
        {u"10", 2, 10},
        {u"2MB", 3, 2097152},
        {u"3   Gb left", 6, 3221225472.0},
        {u"1 tbx", 4, 1099511627776.0},
        {u"7 Bytes", 7, 7},
        {u"4 kilo", 1, 4},  // no unit name: the number alone, in bytes
        {u"5 ", 1, 5},
        {u"KB", 0, -1},
    };
    for (const auto& c : cases) {
        double size = -1;
        EXPECT_EQ(format->Parse(c.text, size), c.read) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(size, c.size);
    }
    double size = -1;
    // With a unit given, the text's own unit is neither used nor counted: 1.5 is read as MB, 1.5 *
    // 1048576 = 1572864.
    EXPECT_EQ(format->Parse(TextFormat::SU_MB, u"1.5 GB", size), 3);
    EXPECT_EQ(size, 1572864);
}

TEST(TextFormatTimeSpanFormatTest, WritesUnpaddedFields) {
    const auto format = TextFormat::CreateTimeSpanFormat();
    // Milliseconds are unpadded too, so .4 means 4 ms and not 400. UINT32_MAX is 4294967295 ms:
    // 1193 h leave 167295 ms, which is 2 min 47.295 s.
    const struct {
        uint32_t ms;
        bool show;
        std::u16string expected;
    } cases[] = {
        {0, false, u"0:0:0"},
        {3723004, false, u"1:2:3"},
        {3723004, true, u"1:2:3.4"},
        {59999, true, u"0:0:59.999"},
        {UINT32_MAX, true, u"1193:2:47.295"},
    };
    for (const auto& c : cases) EXPECT_EQ(format->Format(c.ms, c.show), c.expected) << c.ms;
}

// A record with parameters of every kind: "path" (text), "empty" (empty text), "count"
// (number) and "$module" (narrow).
void RecordText(const Common::ErrorInfo*, std::u16string& text) { text = u"Disk full."; }
// Empty text and null differ here: "empty" exists with no characters, while null says that there
// is no wide text of that name, as for "count".
const char16_t* WideParameter(const Common::ErrorInfo*, const char* name) {
    const std::string wanted = name;
    return wanted == "path" ? u"/tmp/x" : wanted == "empty" ? u"" : nullptr;
}
// Other names give 0.
uint64_t IntParameter(const Common::ErrorInfo*, const char* name) {
    return std::string(name) == "count" ? 42 : 0;
}
// The report below lists the parameters in this order.
const char* ParameterNames(const Common::ErrorInfo*) { return "path,empty,count,$module"; }
// The entries are matched by position, so their order must follow ErrorInfoOps.
const Common::ErrorInfoOps kParameterOps = {Common::FreeErrorInfoBytes,
                                            Common::CloneErrorInfoBytes,
                                            RecordText,
                                            IntParameter,
                                            Common::ErrorInfoModuleParameter,
                                            WideParameter,
                                            ParameterNames};

TEST(TextFormatErrorFormatTest, WritesRecordsParametersSitesAndCauses) {
    const auto format = TextFormat::CreateErrorFormat();
    EXPECT_EQ(format->Format(Common::Error()), u"\n    Error: 0x0\n    Tag: 0x0");

    const Common::ErrorSite site = COMMON_ERROR_SITE("text_format/test", "Save", 1234);
    Common::Error parameters(Common::AllocateErrorInfo(0xBE0081, &kParameterOps, site, nullptr, 0));
    // A comma ends each parameter line but the last, an empty text is shown without quotes, and a
    // number is followed by its hexadecimal form: 42 is 0x2A.
    EXPECT_EQ(format->Format(parameters),
              u"Disk full.\n    Error: 0xBE0081"
              u"\n    path = \"/tmp/x\","
              u"\n    empty = ,"
              u"\n    count = 42 (0x2A),"
              u"\n    $module = \"mvsetup_AgentZel_lxa64_12420\""
              u"\n    Save : text_format/test(1234)");

    // Without a function the site identifier stands for the site.
    const Common::ErrorSite anonymous{0x1234ABCDull, "text_format/test", nullptr, 7};
    // This site has no function name, so its record ends in a Tag line with the identifier, and
    // the site's file and line number do not appear.
    Common::Error cause(0x40001, u"Inner.", anonymous);
    Common::Error outer(0x2470002, u"Outer.", site);
    // The cause's record follows the outer one after a line break, with a $module line of its own.
    outer.SetCause(cause);
    const std::u16string module = u"\n    $module = \"mvsetup_AgentZel_lxa64_12420\"";
    EXPECT_EQ(format->Format(outer), u"Outer.\n    Error: 0x2470002" + module +
                                         u"\n    Save : text_format/test(1234)\n"
                                         u"Inner.\n    Error: 0x40001" +
                                         module + u"\n    Tag: 0x1234ABCD");

    // A cause with code 0 is no failure and is not shown.
    Common::Error success(0, u"Nothing.", site);
    Common::Error shown(0x40001, u"Shown.", site);
    shown.SetCause(success);
    EXPECT_EQ(format->Format(shown),
              u"Shown.\n    Error: 0x40001" + module + u"\n    Save : text_format/test(1234)");
}

const Common::ErrorParameter kNarrowParameters[] = {{"uri", false}};
// The 1 is the length of kNarrowParameters, and "uri" stands in both objects, so a new parameter
// has to be entered in both.
const Common::ErrorParameterKind kNarrowKind = {kNarrowParameters, 1, "uri"};

// Narrow texts (URIs, paths) are widened byte by byte, as Latin-1.
TEST(TextFormatErrorFormatTest, WidensNarrowParametersByteByByte) {
    const Common::ErrorSite site = COMMON_ERROR_SITE("text_format/test", "Get", 5);
    // The three bytes after h lie above 0x7F and are not valid UTF-8. They must come out as
    // U+00E9, U+00FF and U+0080; widening a signed char directly would turn 0xE9 into U+FFE9.
    const Common::Error error =
        Common::MakeParameterError<kNarrowKind>(0x2470001, u"Failed.", {"h\xE9\xFF\x80"}, site);
    EXPECT_EQ(TextFormat::CreateErrorFormat()->Format(error),
              u"Failed.\n    Error: 0x2470001\n    uri = \"h\u00E9\u00FF\u0080\""
              u"\n    Get : text_format/test(5)");
}

TEST(TextFormatErrorFormatTest, WritesALongChainWithoutRecursion) {
    const Common::ErrorSite site = COMMON_ERROR_SITE("text_format/test", "Deep", 1);
    Common::Error chain(0x40001, u"x", site);
    // Each round makes the chain so far the cause of a new error. One stack frame per cause would
    // need 100001 frames here.
    for (int i = 0; i < 100000; ++i) {
        Common::Error outer(0x40001, u"x", site);
        outer.SetCause(chain);
        chain = outer;
    }
    const std::u16string text = TextFormat::CreateErrorFormat()->Format(chain);
    // The capital E occurs once per record, in "Error:"; neither the message, the function name
    // nor the module line has one. The count is therefore the number of records: 100000 rounds
    // plus the first error.
    EXPECT_EQ(std::count(text.begin(), text.end(), u'E'), 100001);
}

}  // namespace
