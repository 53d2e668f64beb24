#include "enterprise/common/strings/upper_case.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace {

TEST(UpperCaseTest, UpperCasesTheWholeStringAndMayChangeItsLength) {
    const struct {
        std::u16string text;
        std::u16string upper;
    } kCases[] = {
        {u"", u""},
        {u"Software\\Veltran\\Global", u"SOFTWARE\\VELTRAN\\GLOBAL"},
        {u"stra\u00DFe", u"STRASSE"},
        {u"\u00E9t\u00E9 \u0434\u043E\u043C", u"\u00C9T\u00C9 \u0414\u041E\u041C"},
        {u"123 _-", u"123 _-"},
    };
    for (const auto& c : kCases) {
        std::u16string text = c.text;
        EXPECT_TRUE(Common::ToUpperCase(text));
        EXPECT_EQ(text, c.upper);
    }
}

// Registry key names must compare the same whatever the user's locale.
TEST(UpperCaseTest, IgnoresATurkishDefaultLocale) {
    // The default locale belongs to the whole process, so it is put back at the end for the tests
    // that run later.
    const icu::Locale saved = icu::Locale::getDefault();
    for (const char* name : {"tr_TR", "az_AZ", "lt_LT"}) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
        ASSERT_TRUE(U_SUCCESS(status));
        // Under Turkish rules 'i' would become U+0130, a dotted capital, and not 'I'.
        std::u16string text = u"Registry\\Mi";
        EXPECT_TRUE(Common::ToUpperCase(text));
        EXPECT_EQ(text, u"REGISTRY\\MI") << name;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
}

}  // namespace
