// Typed reads of string values: the text of a string unit, the mismatch of any other kind, and
// the fail-safe text.
#include "enterprise/common/por/string_value.h"

#include <gtest/gtest.h>

#include "enterprise/common/por/module_error.h"
#include "tests/enterprise/common/por/module_error_expect.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;

TEST(PorStringValueTest, AStringUnitGivesItsText) {
    // The length is passed because the constructor from a bare pointer would stop at the inner
    // null and leave just `a`; with it the text has three characters.
    const UnitPtr text = String(std::u16string(u"a\0b", 3));
    EXPECT_EQ(Por::Util::GetStringValue(*text), std::u16string(u"a\0b", 3));
    // Comparing addresses shows that the result is the unit's own string and not a copy, so the
    // reference is good only while the unit lives.
    EXPECT_EQ(&Por::Util::GetStringValue(*text),
              &dynamic_cast<const Por::View::StringValue&>(*text).GetValue());
    EXPECT_EQ(Por::Util::GetStringValueOr(*text, u"fail-safe"), std::u16string(u"a\0b", 3));
}

TEST(PorStringValueTest, OtherKindsThrowTheModuleErrorOrGiveTheFailSafeText) {
    // Kind 17 is the unit whose Accept visits nothing; it too must throw, with 17 as the actual
    // kind in the message.
    for (uint32_t kind = 0; kind <= 17; ++kind) {
        if (kind == Por::View::kStringType) continue;
        const UnitPtr unit = SampleOfKind(kind);
        EXPECT_EQ(Por::Util::GetStringValueOr(*unit, u"fail-safe"), u"fail-safe") << kind;
        try {
            static_cast<void>(Por::Util::GetStringValue(*unit));
            ADD_FAILURE() << "no throw for kind " << kind;
        } catch (const Por::ModuleError& error) {
            EXPECT_TRUE(ModuleErrorIs(
                error, {0xfa000a, Por::MakeTypeMismatchError(13, kind).GetText(),
                        "enterprise/common/por/types_mismatch", "MakeTypeMismatchError", 50}))
                << kind;
        }
    }
}

}  // namespace
