// Walking from a unit to named elements, and the error that names the first missing one.
#include "enterprise/common/por/const_data_accessor.h"

#include <gtest/gtest.h>

#include "enterprise/common/por/module_error.h"
#include "tests/enterprise/common/por/module_error_expect.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;

// ModuleErrorIs compares this with the error's file and adds the line to its base to get the
// expected site id.
const char kSite[] = "enterprise/common/por/const_data_accessor";

TEST(PorConstDataAccessorTest, ChildrenReachElementsAndShareTheOwner) {
    auto owner = std::make_shared<UnitPtr>(
        CompositeOf(Field{"From", Dword(1)}, Field{"Inner", CompositeOf(Field{"X", Dword(2)})}));
    const Por::ConstDataAccessor accessor(**owner, owner);
    // One count is the local variable's and the other is the copy held by the accessor.
    EXPECT_EQ(owner.use_count(), 2);
    const Por::ConstDataAccessor x = accessor.Child("Inner").Child("X");
    EXPECT_EQ(Describe(x.GetUnit()), "dword 2");
    // The third count is x's own: the temporary accessor for "Inner" gave up its share at the end
    // of the statement that made x.
    EXPECT_EQ(owner.use_count(), 3);
    EXPECT_EQ(&accessor.GetUnit(), owner->get());
    // A missing child holds no owner.
    const Por::ConstDataAccessor missing = accessor.Child("To");
    EXPECT_EQ(owner.use_count(), 3);
}

TEST(PorConstDataAccessorTest, TheFirstMissingElementIsReported) {
    const UnitPtr range = CompositeOf(Field{"From", Dword(1)});
    const Por::ConstDataAccessor accessor(*range);
    // Each accessor lacks "To" first. The second goes on to "X" but must still report "To", the
    // third asks a dword for a child, and the last is built from a name alone.
    for (const Por::ConstDataAccessor& missing :
         {accessor.Child("To"), accessor.Child("To").Child("X"), accessor.Child("From").Child("To"),
          Por::ConstDataAccessor(Por::Name("To"))}) {
        try {
            static_cast<void>(missing.GetUnit());
            ADD_FAILURE() << "no throw";
        } catch (const Por::ModuleError& error) {
            // The line number is part of the expectation, so moving the throw inside
            // EnsureUnitIsValid means changing 94 here.
            EXPECT_TRUE(ModuleErrorIs(error, {0xfa0020, u"POR: Element 'To' cannot be found.",
                                              kSite, "EnsureUnitIsValid", 94}));
            EXPECT_EQ(error.GetHead()->ops->GetIntParameter(error.GetHead(), "TraceLevel"), 0u);
        }
        EXPECT_THROW(missing.EnsureUnitIsValid(), Por::ModuleError);
    }
    accessor.Child("From").EnsureUnitIsValid();
}

}  // namespace
