// One table per subformat: pattern, arguments and the expected text (en_US, the built-in
// catalog, whose plural switch is "1").
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "processor/date_format.h"
#include "processor/format/message_format.h"
#include "processor/variant_interface.h"
#include "tests/processor/format/format_test_text.h"
#include "tests/processor/icu_test_defaults.h"
#include "tests/support/assert_capture.h"
#include "tests/support/catalog_file.h"

namespace Processor {
namespace {

using textfmt_tests::FormatMessage;
using textfmt_tests::ReportedChecks;
using textfmt_tests::Utf8;

// Leaving `checks` out of a row is a claim too: the pattern must then format without any assertion
// report.
struct Case {
    std::u16string pattern;
    std::vector<Variant> args;
    std::u16string expected;
    std::vector<std::string> checks = {};  // the assertion reports, "expression @ file"
};

// Runs a whole table through one format object. Each row gets its own capture, so a report counts
// against the pattern that caused it and can't leak into the next row.
void ExpectTexts(const std::vector<Case>& cases) {
    const auto format = CreateMessageFormat();
    for (const Case& c : cases) {
        test_support::AssertCapture capture;
        EXPECT_EQ(Utf8(FormatMessage(*format, c.pattern, c.args)), Utf8(c.expected))
            << Utf8(c.pattern);
        EXPECT_EQ(ReportedChecks(capture), c.checks) << Utf8(c.pattern);
    }
}

Variant Long(int32_t v) { return Variant::FromLong(v); }
Variant Double(double v) { return Variant::FromDouble(v); }
Variant Str(const char16_t* v) { return Variant::FromString(String(v)); }

// 2024-07-01 18:05:09.250 UTC.
constexpr UDate kSummerDay = 1719857109250.0;

// Builds expected dates with the same factories the styles stand for, so the tables check which
// style and which moment were chosen and don't depend on the locale's wording or the time zone.
std::u16string DateText(std::unique_ptr<DateFormat> format, UDate date) {
    String out;
    format->Format(out, date);
    return textfmt_tests::Text(out);
}

// Integers of 32 bits are grouped by the locale, but a 64-bit value comes out as plain digits.
// Values without a text of their own get a fixed word in angle brackets, and null binary data or a
// null interface is accepted.
TEST(ProcessorSubformatTest, Simple) {
    ExpectTexts({
        {u"{0}", {Long(-1234567)}, u"-1,234,567"},
        {u"{0}", {Variant::FromULong(4000000000u)}, u"4,000,000,000"},
        {u"{0}", {Double(1.5)}, u"1.5"},
        {u"{0}", {Variant::FromULong64(12345678901234ull)}, u"12345678901234"},
        {u"{0}", {Str(u"text")}, u"text"},
        {u"{0}", {Variant::FromIdentifier("ident")}, u"ident"},
        {u"{0}|{1}", {Variant::FromBool(true), Variant::FromBool(false)}, u"true|false"},
        {u"{0}", {Variant()}, u"<void>"},
        {u"{0}", {Variant::FromVariantTag()}, u"<unknown>"},
        {u"{0}", {Variant::FromBinary(nullptr)}, u"<binary data>"},
        {u"{0}", {Variant::FromInterface(nullptr, nullptr)}, u"<unknown interface>"},
        {u"{0}",
         {Variant::FromDate(kSummerDay)},
         DateText(CreateDateTimeFormat(kDateStyleShort), kSummerDay)},
    });
}

// An object that offers its properties; "Name" holds `name`, counted references on each part.
class Named : public InterfaceAccess, public PropertyHolder, public ValueProvider {
public:
    // With `hasName` false the object still hands out its property holder, but FindProperty finds
    // nothing. This separates an object without a name from one whose name is no text.
    explicit Named(Variant name, bool hasName = true) : name_(std::move(name)), has_(hasName) {}
    void* QueryInterface(uint32_t id) override {
        if (id != kPropertyHolderInterfaceId) return nullptr;
        ++refs;
        // The cast matters because the class has several bases: the untyped pointer must point at
        // the PropertyHolder part, which may lie at another address than the object itself.
        return static_cast<PropertyHolder*>(this);
    }
    // Each provider handed out adds a reference that the caller has to give back through Release,
    // just as QueryInterface does.
    ValueProvider* FindProperty(const char* property) override {
        if (!has_ || std::string(property) != "Name") return nullptr;
        ++refs;
        return this;
    }
    const char* GetDescription() override { return "named object"; }
    void GetVariantValue(int32_t, Variant& value) override { value = name_; }
    // Only counts and never deletes, as the objects live on the test's stack. All parts share this
    // one counter.
    void Release() override { --refs; }

    // Starts at 1 for the test's own reference, so a balanced run ends at 1 again.
    int refs = 1;

private:
    Variant name_;
    bool has_;
};

// Gives a Variant access to a Named behind an untyped pointer. The pointer must have been made
// from a Named*, because each method casts straight back to that type. GetInterfaceAccess adds no
// reference, in contrast to AddObjectRef.
class NamedType : public InterfaceType {
public:
    uint32_t GetTypeId() const override { return 0x5678; }
    InterfaceAccess* GetInterfaceAccess(void* object) const override {
        return static_cast<Named*>(object);
    }
    void AddObjectRef(void* object) const override { ++static_cast<Named*>(object)->refs; }
    void ReleaseObject(void* object) const override { --static_cast<Named*>(object)->refs; }
};

TEST(ProcessorSubformatTest, SimpleInterfaceShowsItsName) {
    const NamedType type;
    Named named(Str(u"disk C"));
    Named numbered(Long(5));
    Named nameless(Str(u"unused"), false);
    // A name that is text is shown bare. A name that is a number isn't used, and the object's
    // description appears in angle brackets instead. Without the property the result is the same
    // as for a null interface.
    ExpectTexts({
        {u"{0}", {Variant::FromInterface(&named, &type)}, u"disk C"},
        {u"{0}", {Variant::FromInterface(&numbered, &type)}, u"<named object>"},
        {u"{0}", {Variant::FromInterface(&nameless, &type)}, u"<unknown interface>"},
    });
    // The argument variants were temporaries and are gone by now, so any count other than 1 means
    // a reference was taken and not returned, or returned twice.
    EXPECT_EQ(named.refs, 1);
    EXPECT_EQ(numbered.refs, 1);
    EXPECT_EQ(nameless.refs, 1);
}

TEST(ProcessorSubformatTest, Number) {
    // Hexadecimal follows the width of the value: -1 as a 32-bit value gives eight F digits. A
    // number pattern after the style decides the digits even for the integer style, so 3.14159
    // with #0.00 keeps two decimals and gives 3.14.
    ExpectTexts({
        {u"{0,number}", {Long(1234567)}, u"1,234,567"},
        {u"{0,number,}", {Double(-0.25)}, u"-0.25"},
        {u"{0,number,hex}", {Long(255)}, u"FF"},
        {u"{0,number,hex}", {Long(-1)}, u"FFFFFFFF"},
        {u"{0,number,hex}", {Variant::FromULong64(0xABCDEF0123ull)}, u"ABCDEF0123"},
        // No radix digits for a double.
        {u"[{0,number,hex}]", {Double(2.5)}, u"[]", {"false @ processor/number_format_hex"}},
        {u"{0,number,simple}", {Long(1234567)}, u"1234567"},
        {u"{0,number,integer,#0.00}", {Double(3.14159)}, u"3.14"},
        {u"{0,number,integer,000}", {Long(7)}, u"007"},
        // Styles are compared exactly: " hex" is the locale format.
        {u"{0,number, hex}", {Long(4096)}, u"4,096"},
    });
}

TEST(ProcessorSubformatTest, DateAndTime) {
    const UDate day = kSummerDay;
    // The second row goes back to the full style after a long one, so a style must not carry over
    // from one placeholder to the next. A double is read as milliseconds, like a date. A string
    // passes through unchanged, and a bool is refused with an assertion and a fixed text.
    ExpectTexts({
        {u"{0,date}", {Variant::FromDate(day)}, DateText(CreateDateFormat(kDateStyleShort), day)},
        {u"{0,date,full} / {1,date,long} / {0,date,full}",
         {Variant::FromDate(day), Variant::FromDate(day)},
         DateText(CreateDateFormat(kDateStyleFull), day) + u" / " +
             DateText(CreateDateFormat(kDateStyleLong), day) + u" / " +
             DateText(CreateDateFormat(kDateStyleFull), day)},
        {u"{0,time,medium}",
         {Variant::FromDouble(day)},
         DateText(CreateTimeFormat(kDateStyleMedium), day)},
        // 32-bit values are seconds, 64-bit values milliseconds.
        {u"{0,date_time}",
         {Variant::FromLong(1719857109)},
         DateText(CreateDateTimeFormat(kDateStyleShort), 1719857109000.0)},
        {u"{0,date_time,long}",
         {Variant::FromULong64(1719857109250ull)},
         DateText(CreateDateTimeFormat(kDateStyleLong), day)},
        {u"{0,date}", {Str(u"as it is")}, u"as it is"},
        {u"{0,date}",
         {Variant::FromBool(true)},
         u"<invalid date>",
         {"false @ processor/format/subformat_date"}},
    });
}

TEST(ProcessorSubformatTest, Choice) {
    // The value itself isn't cut to an integer: 1.5 fails 1# and then matches 1<, giving "many".
    // For -3 no entry holds, and the result is empty rather than the first or last text.
    const std::u16string counts = u"{0,choice,0#none|1#one|1<many}";
    // The limit belongs to the first entry: 5 still gives "small", and 6 is the first whole number
    // to give "big".
    const std::u16string sizes = u"{0,choice,5>#small|5<big}";
    ExpectTexts({
        {counts, {Long(0)}, u"none"},
        {counts, {Long(1)}, u"one"},
        {counts, {Long(7)}, u"many"},
        {counts, {Long(-3)}, u""},
        {counts, {Double(1.5)}, u"many"},
        {sizes, {Long(4)}, u"small"},
        {sizes, {Long(5)}, u"small"},
        {sizes, {Long(6)}, u"big"},
        // A string counts by its length; a bool as 0 or 1.
        {u"{0,choice,3#three|3<more}", {Str(u"abc")}, u"three"},
        {u"{0,choice,0#no|1#yes}", {Variant::FromBool(true)}, u"yes"},
        // "≤" means equal; blanks before the relation are dropped, after it they are text.
        {u"{0,choice, 2\u2264 two | 3<x}", {Long(2)}, u" two "},
        // Quoted text keeps "|" and "#".
        {u"{0,choice,1#\uF800a|b#\uF800|2#c}", {Long(1)}, u"a|b#"},
        // Limits are cut toward zero; a limit that does not read is 0.
        {u"{0,choice,2.9#two}", {Long(2)}, u"two"},
        {u"{0,choice,x#zero}", {Long(0)}, u"zero"},
        {u"{0,choice,1#a}", {Variant()}, u"", {"false @ processor/format/subformat_choice"}},
    });
}

TEST(ProcessorSubformatTest, ConcordWithTheTwoFormRule) {
    // The number before # is a plural form, not a value: under this rule 1 selects form 0 and the
    // other values here select form 1. So 1.0 reads "file" and 1.5 reads "files". In the row with
    // 0 and 2, the value 5 asks for form 1, finds no entry and takes the last text, "few".
    const std::u16string files = u"{0,concord,0#file|1#files}";
    ExpectTexts({
        {files, {Long(1)}, u"file"},
        {files, {Long(0)}, u"files"},
        {files, {Long(2)}, u"files"},
        {files, {Double(1.5)}, u"files"},
        {files, {Double(1.0)}, u"file"},
        // No entry for the form: the text of the last entry that did not match.
        {u"{0,concord,0#one|2#few}", {Long(5)}, u"few"},
        {u"{0,concord,0#a|1#b}, {0} left", {Long(3)}, u"b, 3 left"},
    });
}

// The switch of a test catalog that selects the three forms of the Slavic rule.
TEST(ProcessorSubformatTest, ConcordWithTheThreeFormRule) {
    // The active catalog is global state, so it has to be switched before the first pattern is
    // formatted and stay in place until ExpectTexts has returned.
    test_support::ActivateCatalogFile(VELTRAN_TEST_BINARY_DIR "/processor/plural_three_forms.msg");
    // Makes sure the test catalog is really in use. With the built-in one the two-form rule would
    // apply and the rows below would fail for a misleading reason.
    ASSERT_EQ(Common::GetPluralRuleFlag(), 0);
    const std::u16string forms = u"{0,concord,0#one|1#few|2#many}";
    std::vector<Case> cases;
    // The last digit decides and the sign doesn't count, so 21, 101 and -31 all go with 1.
    for (int32_t n : {1, 21, 101, -31}) cases.push_back({forms, {Long(n)}, u"one"});
    for (int32_t n : {2, 3, 4, 22, 34}) cases.push_back({forms, {Long(n)}, u"few"});
    // Numbers ending in 11 to 14 are exceptions to the last-digit rule: 11 and 111 don't join 1,
    // and 12 and 14 don't join 2 and 4.
    for (int32_t n : {0, 5, 11, 12, 14, 20, 25, 111}) cases.push_back({forms, {Long(n)}, u"many"});
    cases.push_back({forms, {Double(2.5)}, u"few"});
    cases.push_back({forms, {Double(21.0)}, u"one"});
    ExpectTexts(cases);
    // Other tests in this process expect the built-in catalog and its two-form rule, so it has to
    // be active again before this test ends.
    Common::SetActiveCatalog(Common::GetBuiltinCatalog());
}

TEST(ProcessorSubformatTest, Ellipsis) {
    // A single word without blanks leaves no word boundary to cut at, so it has to be cut in the
    // middle.
    const std::u16string long_word(30, u'x');
    // The three dots count toward the width. Width 10 leaves 7 units, which gives seven x for the
    // long word, but "hello w" would split a word and is cut back to "hello ". Width 3 has no room
    // for text beside the dots, so the value stays whole, as it does without a width. A number is
    // formatted first and then cut: 1,234,567 becomes 1,23...
    ExpectTexts({
        {u"{0,ellipsis,10}", {Str(u"hello wonderful world")}, u"hello ..."},
        {u"{0,ellipsis,10}", {Str(long_word.c_str())}, u"xxxxxxx..."},
        {u"{0,ellipsis,10}", {Str(u"short")}, u"short"},
        {u"{0,ellipsis,3}", {Str(u"hello wonderful world")}, u"hello wonderful world"},
        {u"{0,ellipsis,5}", {Str(u"hello")}, u"hello"},
        {u"{0,ellipsis}", {Str(u"no width")}, u"no width"},
        {u"{0,ellipsis,7}", {Long(1234567)}, u"1,23..."},
    });
}

TEST(ProcessorSubformatTest, PathEllipsis) {
    // Builds /da to /dn and then /file, 15 components in all, to check that the end of a very deep
    // path is still found.
    std::u16string deep;
    for (int i = 0; i < 14; ++i) deep += u"/d" + std::u16string(1, u'a' + i);
    deep += u"/file";
    // The width is an upper limit that may be met exactly: /usr/.../x/file.so has 18 units. When
    // even the shortest form is too long, it is returned all the same, so width 4 yields 12 units
    // and callers can't rely on the limit. Backslash paths are shortened in the same way and keep
    // their own separator.
    ExpectTexts({
        {u"{0,path_ellipsis,18}", {Str(u"/usr/lib/app/x/file.so")}, u"/usr/.../x/file.so"},
        {u"{0,path_ellipsis,5}", {Str(u"/a/b")}, u"/a/b"},
        // A path that fits is kept whole.
        {u"{0,path_ellipsis,10}", {Str(u"/a/b/c")}, u"/a/b/c"},
        {u"{0,path_ellipsis,30}", {Str(u"/usr/lib/app/x/file.so")}, u"/usr/lib/app/x/file.so"},
        // Three separators: the tail is the last component; four: the last two.
        {u"{0,path_ellipsis,10}", {Str(u"/usr/lib/file")}, u"/.../file"},
        {u"{0,path_ellipsis,14}", {Str(u"/usr/lib/a/file")}, u"/.../a/file"},
        // Nothing fits: the shortest candidate.
        {u"{0,path_ellipsis,4}", {Str(u"/usr/lib/app/x/file.so")}, u"/.../file.so"},
        {u"{0,path_ellipsis,12}", {Str(u"C:\\dir\\sub\\leaf\\f.txt")}, u"C:\\...\\f.txt"},
        // Deep paths keep their real last components.
        {u"{0,path_ellipsis,16}", {Str(deep.c_str())}, u"/da/.../dn/file"},
    });
}

TEST(ProcessorSubformatTest, TimeSpan) {
    // Values are milliseconds, and fractions of a second are dropped, not rounded: 59999.9 stays
    // at 59 seconds. Hours don't turn into days and can take more than two digits. For 2^32 ms
    // there are 4294967 whole seconds, which is 1193 hours and 167 seconds, shown as 1193:02:47.
    ExpectTexts({
        {u"{0,time_span}", {Long(3723004)}, u"01:02:03"},
        {u"{0,time_span}", {Double(59999.9)}, u"00:00:59"},
        {u"{0,time_span}", {Variant::FromULong(86400000u)}, u"24:00:00"},
        // 2^32 ms and more do not wrap.
        {u"{0,time_span}", {Variant::FromULong64(4294967296ull)}, u"1193:02:47"},
        {u"{0,time_span}", {Variant::FromLong64(360000000000ll)}, u"100000:00:00"},
        // Doubles past the 64-bit range stay at its end; NaN is no time.
        {u"{0,time_span}", {Double(1e300)}, u"2562047788015:12:55"},
        {u"{0,time_span}", {Double(std::nan(""))}, u"00:00:00"},
        {u"{0,time_span}",
         {Str(u"10")},
         u"<invalid time span>",
         {"false @ processor/format/subformat_time_span"}},
    });
}

TEST(ProcessorSubformatTest, Size) {
    // Units step by 1024, so 1536 bytes are 1.5 KB. A fixed unit is kept even when a larger one
    // would fit, which is why 1048576 in KB reads 1,024 KB. A string is taken as finished text and
    // passes through.
    ExpectTexts({
        {u"{0,size}", {Long(1536)}, u"1.5 KB"},
        {u"{0,size}", {Long(999)}, u"999 bytes"},
        {u"{0,size,MB}", {Long(1048576)}, u"1 MB"},
        {u"{0,size,KB}", {Double(1048576)}, u"1,024 KB"},
        {u"{0,size,bytes}", {Long(1536)}, u"1,536 bytes"},
        // Units are compared exactly: "kb" is the automatic unit.
        {u"{0,size,kb}", {Long(1536)}, u"1.5 KB"},
        {u"{0,size}", {Str(u"2 MB")}, u"2 MB"},
    });
}

// The ellipsis subformats need a text; a value without one throws the conversion error.
TEST(ProcessorSubformatTest, EllipsisOfAValueWithoutTextThrows) {
    const auto format = CreateMessageFormat();
    // The size subformat is in the list because it also reads a text from values that are no
    // numbers. All three patterns use the same format object, so it must remain usable after a
    // call that threw.
    for (const char16_t* pattern : {u"{0,ellipsis,4}", u"{0,path_ellipsis,4}", u"{0,size}"}) {
        // A bare {0} shows this same value as <unknown>, so the exception comes from the
        // subformats that ask for its text and not from the value alone.
        const Variant arg = Variant::FromVariantTag();
        String out;
        EXPECT_THROW(format->Format(out, String(pattern), &arg, 1), Variant::Error)
            << Utf8(pattern);
    }
}

}  // namespace
}  // namespace Processor
