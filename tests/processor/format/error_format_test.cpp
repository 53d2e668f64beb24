/*
 * Checks how an error becomes text, both directly through the error formatter and through the
 * error subformat of message patterns. Simple and WithParameters build errors with fixed codes,
 * sites and parameters, so that the expected texts can be written out in full. Full runs the error
 * formatter and also serves as the expected value for patterns that show the whole error. The
 * remaining tests cover the text of a code that has none of its own, the assertion and exception
 * for a value that is no error, and the widening of narrow strings.
 */
#include "processor/format/error_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/common/error_parameters.h"
#include "processor/format/message_format.h"
#include "tests/processor/format/format_test_text.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"

namespace Processor {
namespace {

using textfmt_tests::FormatMessage;
using textfmt_tests::ReportedChecks;
using textfmt_tests::Text;
using textfmt_tests::Utf8;

// Starts with a line break and ends without a comma, so it can be appended straight after the code
// line or after the last parameter line, which does end with one.
constexpr char16_t kModuleLine[] = u"\n    $module = \"mvsetup_AgentZel_lxa64_12420\"";

// The flag follows the type of the text that WithParameters passes: true for the char16_t texts of
// Key and Empty, false for the char text of path.
const Common::ErrorParameter kParameters[] = {{"Key", true}, {"path", false}, {"Empty", true}};
const char* const kIntegers[] = {"Count"};
// The counts 3 and 1 must match the two arrays, and the name list repeats their names in the same
// order with $module last. The object is a template argument of MakeParameterError, so it has to
// stay a constant with static storage.
const Common::ErrorParameterKind kKind = {kParameters, 3, "Key,path,Empty,Count,$module", kIntegers,
                                          1};

// The site identifier is the base for "tests/err" plus the line, so errors made with different
// lines have different identifiers. The line is also printed with grouping: 1234 appears as
// (1,234).
Common::Error Simple(uint32_t code, const char16_t* text, int32_t line) {
    const uint64_t id = Common::ErrorSiteBase("tests/err") + static_cast<uint64_t>(line);
    return Common::Error(code, text, Common::ErrorSite{id, "tests/err", "Open", line});
}

// Values go by position: the three texts belong to kParameters and 12 belongs to Count in
// kIntegers. Reordering either array changes which name each value is shown under.
Common::Error WithParameters() {
    return Common::MakeParameterError<kKind>(0xBE0081, u"No key.",
                                             {u"Software\\Veltran", "/etc/Veltran", u""}, {12},
                                             COMMON_ERROR_SITE("tests/reg", "Find", 7));
}

// The site identifier in upper-case hexadecimal.
std::u16string SiteHex(const Common::Error& error) {
    // Sixteen digits and the terminating zero are the longest a 64-bit value needs. The prefix 0x
    // is left to the caller.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llX",
                  static_cast<unsigned long long>(error.GetHead()->site_id));
    return Text(String(digits, -1, US_INV));
}

std::u16string Full(const Common::Error& error) {
    // The output starts with text of its own so that a formatter that appended would fail every
    // comparison. Unlike MessageFormat, this one replaces what the string held, and the length it
    // returns is that of the whole output.
    String out(u"replaced");
    const int32_t length = CreateErrorFormat()->Format(out, error);
    EXPECT_EQ(length, out.length());
    return Text(out);
}

TEST(ProcessorErrorFormatTest, FullTexts) {
    struct Case {
        Common::Error error;
        std::u16string expected;
    };
    Common::Error caused = Simple(0x40001, u"Outer.", 3);
    caused.SetCause(Simple(0x40003, u"Inner.", 4));
    Common::Error quietCause = Simple(0x40001, u"Alone.", 5);
    // A cause with code 0 is left out completely, its text included, so this error prints as if it
    // stood alone. The cause of `caused` has a code and follows on a new line with its own code,
    // module and site lines.
    quietCause.SetCause(Simple(0, u"Not shown.", 6));
    const Case cases[] = {
        {Common::Error(), u"\n\n    Error code: 0x0\n     : (0)"},
        {Simple(0x40001, u"Cannot read.", 1234),
         std::u16string(u"Cannot read.\n\n    Error code: 0x40001") + kModuleLine +
             u"\n    Open : tests/err(1,234)"},
        {WithParameters(), std::u16string(u"No key.\n\n    Error code: 0xBE0081"
                                          u"\n    Key = \"Software\\Veltran\","
                                          u"\n    path = \"/etc/Veltran\","
                                          u"\n    Empty = ,"
                                          u"\n    Count = 12 (0xC),") +
                               kModuleLine + u"\n    Find : tests/reg(7)"},
        {caused, std::u16string(u"Outer.\n\n    Error code: 0x40001") + kModuleLine +
                     u"\n    Open : tests/err(3)\nInner.\n\n    Error code: 0x40003" + kModuleLine +
                     u"\n    Open : tests/err(4)"},
        {quietCause, std::u16string(u"Alone.\n\n    Error code: 0x40001") + kModuleLine +
                         u"\n    Open : tests/err(5)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8(Full(c.error)), Utf8(c.expected));
}

// A file-layer code without a text of its own shows the catalog's text for it.
TEST(ProcessorErrorFormatTest, FileLayerCodesTakeTheCatalogText) {
    const Common::Error error(0x40011, COMMON_ERROR_SITE("tests/err", "Open", 1));
    const std::vector<Variant> args = {Variant::FromError(error)};
    // Only a non-empty result is asked for, as the wording belongs to the catalog. The style has
    // to be message: the full style prints a code line even for an error without text, so it would
    // prove nothing.
    EXPECT_FALSE(FormatMessage(*CreateMessageFormat(), u"{0,error,message}", args).empty());
}

TEST(ProcessorErrorFormatTest, ErrorSubformatStyles) {
    const Common::Error simple = Simple(0x40001, u"Cannot read.", 9);
    const Common::Error params = WithParameters();
    struct Case {
        const char16_t* pattern;
        Common::Error error;
        std::u16string expected;
    };
    // Styles are compared exactly, so a missing style and " full" with its blank both give
    // nothing, while a bare {0} gives the full text. A field the error doesn't have reads as the
    // integer 0, shown as 0 (0x0).
    const Case cases[] = {
        {u"{0,error,code}", simple, u"0x40001"},
        {u"{0,error,message}", simple, u"Cannot read."},
        {u"{0,error,tag}", simple, u"0x" + SiteHex(simple)},
        {u"{0,error}", simple, u""},
        {u"{0,error, full}", simple, u""},
        {u"{0,error,full}", simple, Full(simple)},
        {u"{0}", simple, Full(simple)},
        {u"{0,error,field,Key}", params, u"Software\\Veltran"},
        {u"{0,error,field,path}", params, u"/etc/Veltran"},
        {u"{0,error,field,Count}", params, u"12 (0xC)"},
        {u"{0,error,field,Missing}", params, u"0 (0x0)"},
        {u"{0,error,code}", Common::Error(), u"0x0"},
        {u"{0,error,tag}", Common::Error(), u"0x0"},
    };
    const auto format = CreateMessageFormat();
    for (const Case& c : cases) {
        const std::vector<Variant> args = {Variant::FromError(c.error)};
        EXPECT_EQ(Utf8(FormatMessage(*format, c.pattern, args)), Utf8(c.expected))
            << Utf8(c.pattern);
    }
}

// A value that is no error: the assertion, then the tag check's error.
TEST(ProcessorErrorFormatTest, ErrorSubformatOfAnotherValueThrows) {
    // Has to be alive before Format runs: the assertion is reported during the call that then
    // throws, and the report is read only afterwards.
    test_support::AssertCapture capture;
    const Variant arg = Variant::FromLong(1);
    String out;
    EXPECT_THROW(CreateMessageFormat()->Format(out, String(u"{0,error,code}"), &arg, 1),
                 Variant::Error);
    EXPECT_EQ(ReportedChecks(capture),
              std::vector<std::string>{
                  "a->GetType() == Variant::TError @ processor/format/subformat_error"});
}

TEST(ProcessorErrorFormatTest, CopyNarrowToWideWidensEachByte) {
    // The escape ends at E9 because z is no hexadecimal digit. The byte must widen as unsigned:
    // sign extension would turn it into U+FFE9 instead of U+00E9.
    const auto wide = CopyNarrowToWide("a\xE9z", 3);
    EXPECT_EQ(std::u16string(wide.get()), u"a\u00E9z");
    // A null source gives null, but a count of 0 gives an empty terminated string. The next line
    // relies on that, since a std::u16string can't be built from a null pointer.
    EXPECT_EQ(CopyNarrowToWide(nullptr, 4), nullptr);
    EXPECT_EQ(std::u16string(CopyNarrowToWide("abc", 0).get()), u"");
}

}  // namespace
}  // namespace Processor
