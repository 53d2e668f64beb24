// Kind and trait questions, and property and array lookups.
#include "enterprise/common/por/unit_queries.h"

#include <gtest/gtest.h>

#include <functional>

#include "enterprise/common/por/module_error.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;
using Por::Util::ArrayIncludesUnit;
using Por::Util::ArrayIncludesValue;

// Each case builds its units inside its own lambda, so the temporaries live until the query has
// returned its bool and no case can see the units of another. The text in `what` is printed when
// an answer differs.
TEST(PorUnitQueriesTest, KindAndTraitQuestions) {
    struct Case {
        const char* what;
        std::function<bool()> answer;
        bool expected;
    };
    const Case kCases[] = {
        {"dword and dword", [] { return Por::Util::IsSameValueType(*Dword(1), *Dword(2)); }, true},
        {"dword and qword", [] { return Por::Util::IsSameValueType(*Dword(1), *Qword(1)); }, false},
        {"two units that visit nothing",
         [] { return Por::Util::IsSameValueType(*NoKind(), *NoKind()); }, true},
        {"a unit that visits nothing and nil",
         [] { return Por::Util::IsSameValueType(*NoKind(), *Nil()); }, false},
        {"a composite is composite", [] { return Por::Util::IsCompositeValue(*CompositeOf()); },
         true},
        {"an array is no composite", [] { return Por::Util::IsCompositeValue(*ArrayOf()); }, false},
        {"no traits", [] { return Por::Util::HasTraits(*Dword(1)); }, false},
        {"one trait",
         [] {
             // One trait is enough, and its nil value does not matter: the question is whether the
             // unit carries any trait at all.
             return Por::Util::HasTraits(*WithTraits(Dword(1), Field{"A", Nil()}));
         },
         true},
        {"a trait of the name",
         [] {
             return Por::Util::HasTrait(*WithTraits(Dword(1), Field{"A", Nil()}), "A");
         },
         true},
        {"a trait of another name",
         [] {
             return Por::Util::HasTrait(*WithTraits(Dword(1), Field{"A", Nil()}), "B");
         },
         false},
        {"a trait value with traits of its own matches a plain value",
         [] {
             // The stored value is dword 5 with a trait T, the value asked for is a plain dword 5.
             // The answer is true, so traits on the trait's value are left out of the comparison.
             return Por::Util::HasTraitWithValue(
                 *WithTraits(Nil(), Field{"Is", WithTraits(Dword(5), Field{"T", Nil()})}), "Is",
                 *Dword(5));
         },
         true},
        {"a trait value of another kind",
         [] {
             return Por::Util::HasTraitWithValue(*WithTraits(Nil(), Field{"Is", Dword(5)}), "Is",
                                                 *Qword(5));
         },
         false},
        {"the value under another name",
         [] {
             // Dword 5 is present, but under "Was". Name and value have to match on the same
             // trait.
             return Por::Util::HasTraitWithValue(
                 *WithTraits(Nil(), Field{"Is", Dword(4)}, Field{"Was", Dword(5)}), "Is",
                 *Dword(5));
         },
         false},
        {"a later trait of the name",
         [] {
             // One name may occur twice on a unit. The first "Is" holds 4, so a search that gave
             // up at the first trait of that name would answer false here.
             return Por::Util::HasTraitWithValue(
                 *WithTraits(Nil(), Field{"Is", Dword(4)}, Field{"Is", Dword(5)}), "Is", *Dword(5));
         },
         true},
        {"a searchable array",
         [] {
             return Por::Util::IsSearchableArray(
                 *WithTraits(ArrayOf(), Field{"Searchable", Nil()}));
         },
         true},
        {"a searchable composite is no searchable array",
         [] {
             // Having the trait is not enough. The unit must also be an array, which a composite
             // is not.
             return Por::Util::IsSearchableArray(
                 *WithTraits(CompositeOf(), Field{"Searchable", Nil()}));
         },
         false},
        {"an array without the trait", [] { return Por::Util::IsSearchableArray(*ArrayOf()); },
         false},
        {"the trait's name is case-sensitive",
         [] {
             return Por::Util::IsSearchableArray(
                 *WithTraits(ArrayOf(), Field{"searchable", Nil()}));
         },
         false},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.answer(), c.expected) << c.what;
}

TEST(PorUnitQueriesTest, PropertiesAreFoundByName) {
    const UnitPtr composite = CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(2)});
    // FindProperty takes a composite and not a plain unit, hence the cast. On a reference,
    // dynamic_cast throws std::bad_cast if the unit is of another kind.
    const auto& value = dynamic_cast<const Por::View::CompositeValue&>(*composite);
    const Por::View::Property* b = Por::Util::FindProperty(value, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Describe(b->GetValue()), "dword 2");
    EXPECT_EQ(Por::Util::FindProperty(value, "c"), nullptr);

    // The reader does the same lookup by visiting: it is built with the name, Accept hands it the
    // composite, and the property found is then read from it.
    Por::Util::ConstCompositeReader reader("a");
    composite->Accept(reader);
    ASSERT_NE(reader.GetProperty(), nullptr);
    EXPECT_EQ(Describe(reader.GetProperty()->GetValue()), "dword 1");
    // A second reader that looks for the same name, now sent to an array. The mismatch of kinds
    // has to throw; it is not reported as a property that was not found.
    Por::Util::ConstCompositeReader wrong_kind("a");
    try {
        ArrayOf()->Accept(wrong_kind);
        // Reached only if Accept returns normally, so a missing throw cannot pass unnoticed.
        ADD_FAILURE() << "no throw";
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetText(), Por::MakeTypeMismatchError(16, 15).GetText());
    }
}

TEST(PorUnitQueriesTest, ArraySizesAndElements) {
    const UnitPtr array = ArrayOf(Dword(10), Dword(11), Dword(12));
    EXPECT_EQ(Por::Util::GetArraySize(*array), 3u);
    EXPECT_EQ(Por::Util::GetArraySize(*ArrayOf()), 0u);
    // The composite has one property and still gives 0: the size counts array elements only, and
    // other kinds count as empty and do not throw.
    EXPECT_EQ(Por::Util::GetArraySize(*CompositeOf(Field{"a", Nil()})), 0u);
    EXPECT_EQ(Por::Util::GetArraySize(*NoKind()), 0u);
    // Indices start at 0, so 2 is the last of the three elements and 3, below, is the first index
    // past the end, which gives null.
    const Por::View::Unit* element = Por::Util::GetArrayElement(*array, 2);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(Describe(*element), "dword 12");
    EXPECT_EQ(Por::Util::GetArrayElement(*array, 3), nullptr);
    // Index 0 of a composite with one property is null too. A caller cannot tell a wrong kind from
    // an index out of range by this result.
    EXPECT_EQ(Por::Util::GetArrayElement(*CompositeOf(Field{"a", Nil()}), 0), nullptr);
}

TEST(PorUnitQueriesTest, InclusionOfAUnitCountsTraitsAndOfAValueDoesNot) {
    const UnitPtr array = ArrayOf(Dword(1), WithTraits(Dword(2), Field{"T", Nil()}));
    const UnitPtr two = Dword(2);
    // The array holds dword 2 only with the trait T. As a unit the plain dword 2 differs from it;
    // as a value, with traits ignored, it is the same.
    EXPECT_FALSE(ArrayIncludesUnit(*array, *two));
    EXPECT_TRUE(ArrayIncludesValue(*array, *two));
    const UnitPtr two_with_trait = WithTraits(Dword(2), Field{"T", Nil()});
    EXPECT_TRUE(ArrayIncludesUnit(*array, *two_with_trait));
    EXPECT_TRUE(ArrayIncludesUnit(*array, *Dword(1)));
    // Ignoring traits does not mean ignoring the kind: the array holds dword 1, and qword 1 does
    // not match it.
    EXPECT_FALSE(ArrayIncludesValue(*array, *Qword(1)));
    EXPECT_FALSE(ArrayIncludesValue(*ArrayOf(), *two));
    // A unit that is no array includes nothing, not even itself.
    EXPECT_FALSE(ArrayIncludesUnit(*two, *two));
    EXPECT_FALSE(ArrayIncludesValue(*two, *two));
}

class ElementCounter : public Por::ItemProcessor<const Por::View::Unit> {
public:
    // The answer false asks for the next element. With true, the count of 2 expected below could
    // stop at 1.
    bool Process(const Por::View::Unit&) override {
        ++count;
        return false;
    }
    int count = 0;
};

TEST(PorUnitQueriesTest, ForEachArrayElementThrowsAPlainErrorForOtherKinds) {
    ElementCounter counter;
    Por::Util::ForEachArrayElement(*ArrayOf(Nil(), Nil()), counter);
    EXPECT_EQ(counter.count, 2);
    // A handler for Common::Error also takes classes derived from it, so the inner handler picks
    // out a ModuleError first and records it in this flag. Any other Common::Error passes the
    // inner try and reaches the checks in the outer handler.
    bool caught_as_module_error = false;
    try {
        try {
            Por::Util::ForEachArrayElement(*String(u"x"), counter);
            ADD_FAILURE() << "no throw";
        } catch (const Por::ModuleError&) {
            caught_as_module_error = true;
        }
    } catch (const Common::Error& error) {
        EXPECT_EQ(error.GetCode(), 0xfa000au);
        EXPECT_EQ(error.GetText(), Por::MakeTypeMismatchError(15, 13).GetText());
    }
    // Needed because a ModuleError would be swallowed by the inner handler, and the outer checks
    // would then be skipped without a failure.
    EXPECT_FALSE(caught_as_module_error);
}

}  // namespace
