// Value equality and unit equality: every pair of kinds, then the rules within a kind.
#include "enterprise/common/por/unit_equality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/common/error_parameters.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;

// Checks the two equalities of units and the trait comparison that sets them apart. UnitValueEqual
// looks at kind and value, while UnitEqual also compares the units' own traits and accepts a unit
// against itself outright. The first test crosses the kinds, where a mismatch makes both false.
// The second runs a table in both directions, with MakeError and the NaN constant feeding some of
// its rows. The last calls the trait functions alone, apart from values.
TEST(PorUnitEqualityTest, ValuesOfDifferentKindsAreNeverEqual) {
    for (uint32_t left_kind = 0; left_kind < 17; ++left_kind) {
        for (uint32_t right_kind = 0; right_kind < 17; ++right_kind) {
            const UnitPtr left = SampleOfKind(left_kind);
            const UnitPtr right = SampleOfKind(right_kind);
            // Samples of one kind are expected to agree in traits as well, so one flag serves both
            // functions.
            const bool same = left_kind == right_kind;
            EXPECT_EQ(Por::Util::UnitValueEqual(*left, *right), same)
                << Describe(*left) << " / " << Describe(*right);
            EXPECT_EQ(Por::Util::UnitEqual(*left, *right), same)
                << Describe(*left) << " / " << Describe(*right);
        }
    }
}

Common::Error MakeError(uint32_t code, const char16_t* text, const char* file, int32_t line) {
    return Common::Error(
        code, text, Common::ErrorSite{Common::ErrorSiteBase(file) + line, file, "Raise", line});
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PorUnitEqualityTest, SameKindRules) {
    // One row. The two flags are apart because a unit's own traits touch only the second. A null
    // right factory puts one object on both sides, the single setup in this table where unit_equal
    // is true while value_equal is false.
    struct Case {
        const char* what;
        std::function<UnitPtr()> left;
        std::function<UnitPtr()> right;  // null: the left unit against itself
        bool value_equal;
        bool unit_equal;
    };
    // SDword -1 and dword 4294967295 share their 32 bits, and still the kind keeps them apart. The
    // strings with a zero unit are built with an explicit length of 3, because the constructor
    // that takes just a pointer would stop at the zero and keep only the a.
    const Case kCases[] = {
        {"sdword -1 and dword 4294967295", [] { return SDword(-1); },
         [] { return Dword(4294967295u); }, false, false},
        {"dword 5 and qword 5", [] { return Dword(5); }, [] { return Qword(5); }, false, false},
        {"nil and boolean false", [] { return Nil(); }, [] { return Boolean(false); }, false,
         false},
        {"nil and the empty string", [] { return Nil(); }, [] { return String(u""); }, false,
         false},
        {"nil and nil", [] { return Nil(); }, [] { return Nil(); }, true, true},
        {"false and false", [] { return Boolean(false); }, [] { return Boolean(false); }, true,
         true},
        {"sbyte -1 and sbyte -1", [] { return SByte(-1); }, [] { return SByte(-1); }, true, true},
        {"qword 2^64-1 and 2^64-2", [] { return Qword(~0ull); }, [] { return Qword(~0ull - 1); },
         false, false},
        {"NaN and another NaN", [] { return Double(kNaN); }, [] { return Double(kNaN); }, false,
         false},
        {"NaN and itself", [] { return Double(kNaN); }, nullptr, false, true},
        {"+0.0 and -0.0", [] { return Double(0.0); }, [] { return Double(-0.0); }, true, true},
        {"a string and a longer one that begins with it", [] { return String(u"ab"); },
         [] { return String(u"abc"); }, false, false},
        {"two empty strings", [] { return String(u""); }, [] { return String(u""); }, true, true},
        {"a zero unit inside a string counts", [] { return String(std::u16string(u"a\0b", 3)); },
         [] { return String(std::u16string(u"a\0c", 3)); }, false, false},
        {"a zero unit inside a string is no end", [] { return String(std::u16string(u"a\0b", 3)); },
         [] { return String(u"a"); }, false, false},
        {"equal strings with a zero unit", [] { return String(std::u16string(u"a\0b", 3)); },
         [] { return String(std::u16string(u"a\0b", 3)); }, true, true},
        {"a blob and a longer one that begins with it",
         [] {
             return Blob({1, 2});
         },
         [] {
             return Blob({1, 2, 3});
         },
         false, false},
        {"two empty blobs", [] { return Blob({}); }, [] { return Blob({}); }, true, true},
        {"GUIDs that differ in their last byte",
         [] {
             return GuidUnit({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
         },
         [] {
             return GuidUnit({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}});
         },
         false, false},
        {"equal GUIDs",
         [] {
             return GuidUnit({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
         },
         [] {
             return GuidUnit({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
         },
         true, true},
        {"errors of one code, whatever their texts, files and lines",
         [] { return ErrorUnit(MakeError(5, u"one text", "one/file", 10)); },
         [] { return ErrorUnit(MakeError(5, u"another text", "another/file", 20)); }, true, true},
        {"errors of different codes", [] { return ErrorUnit(MakeError(5, u"t", "f", 1)); },
         [] { return ErrorUnit(MakeError(6, u"t", "f", 1)); }, false, false},
        {"arrays [1, 2] and [1, 2, 3]", [] { return ArrayOf(Dword(1), Dword(2)); },
         [] { return ArrayOf(Dword(1), Dword(2), Dword(3)); }, false, false},
        {"arrays whose elements differ only in their traits",
         [] {
             // Traits of elements count even in UnitValueEqual, which passes over traits only on
             // the unit it is given.
             return ArrayOf(WithTraits(Dword(1), Field{"A", Dword(1)}));
         },
         [] { return ArrayOf(Dword(1)); }, false, false},
        {"two empty arrays", [] { return ArrayOf(); }, [] { return ArrayOf(); }, true, true},
        {"composites in another order",
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(2)});
         },
         [] {
             return CompositeOf(Field{"b", Dword(2)}, Field{"a", Dword(1)});
         },
         true, true},
        {"a composite with one property more",
         [] {
             // Run in both directions, this row fails a comparison that merely looks up the left
             // side's properties in the right one: a is found there, and the extra b goes
             // unnoticed.
             return CompositeOf(Field{"a", Dword(1)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(2)});
         },
         false, false},
        {"composites whose values differ in their traits",
         [] {
             return CompositeOf(Field{"a", WithTraits(Dword(1), Field{"A", Nil()})});
         },
         [] {
             return CompositeOf(Field{"a", Dword(1)});
         },
         false, false},
        {"two empty composites", [] { return CompositeOf(); }, [] { return CompositeOf(); }, true,
         true},
        {"one trait more on one side",
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         [] { return Dword(1); }, true, false},
        {"one trait more on the other side", [] { return Dword(1); },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         true, false},
        {"equal traits in another order",
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)}, Field{"B", Dword(2)});
         },
         [] {
             return WithTraits(Dword(1), Field{"B", Dword(2)}, Field{"A", Dword(1)});
         },
         true, true},
        {"a trait held twice on one side",
         [] {
             // Each side's traits are found in the other, and that is enough: how often A = 1 is
             // held does not count.
             return WithTraits(Dword(1), Field{"A", Dword(1)}, Field{"A", Dword(1)});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         true, true},
        {"trait values whose own traits differ",
         [] {
             // The trait values are compared as whole units, so the inner B makes the two A traits
             // differ although both hold 1.
             return WithTraits(Dword(1), Field{"A", WithTraits(Dword(1), Field{"B", Nil()})});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         true, false},
        {"a trait of one name with another value",
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Qword(1)});
         },
         true, false},
        {"units that visit nothing", [] { return NoKind(); }, [] { return NoKind(); }, false,
         false},
        {"a unit that visits nothing against itself", [] { return NoKind(); }, nullptr, false,
         true},
        {"a unit that visits nothing and nil", [] { return NoKind(); }, [] { return Nil(); }, false,
         false},
    };
    for (const Case& c : kCases) {
        const UnitPtr left = c.left();
        const UnitPtr right = c.right ? c.right() : nullptr;
        // With no right unit, other refers to the left one, so both functions get the same object
        // twice. Both pointers live to the end of the iteration, which keeps the reference valid.
        const Por::View::Unit& other = right ? *right : *left;
        EXPECT_EQ(Por::Util::UnitValueEqual(*left, other), c.value_equal) << c.what;
        EXPECT_EQ(Por::Util::UnitEqual(*left, other), c.unit_equal) << c.what;
        // Both equalities are symmetric.
        EXPECT_EQ(Por::Util::UnitValueEqual(other, *left), c.value_equal) << c.what;
        // The swapped calls matter most for the rows with a trait more on one side, where
        // inclusion holds in one direction and fails in the other.
        EXPECT_EQ(Por::Util::UnitEqual(other, *left), c.unit_equal) << c.what;
    }
}

TEST(PorUnitEqualityTest, TraitsIncludedLooksOneWay) {
    const UnitPtr more = WithTraits(Nil(), Field{"A", Dword(1)}, Field{"B", Dword(2)});
    const UnitPtr fewer = WithTraits(Nil(), Field{"A", Dword(1)});
    const UnitPtr none = Nil();
    EXPECT_TRUE(Por::Util::TraitsIncluded(*fewer, *more));
    // B = 2 is missing from fewer, so inclusion fails this way round, and so does TraitsEqual
    // below, which needs it both ways.
    EXPECT_FALSE(Por::Util::TraitsIncluded(*more, *fewer));
    // With no traits to look up, inclusion holds at once.
    EXPECT_TRUE(Por::Util::TraitsIncluded(*none, *more));
    EXPECT_FALSE(Por::Util::TraitsEqual(*fewer, *more));
    // Nil and dword 7 differ in kind and value, but neither has traits, so TraitsEqual has nothing
    // to tell them apart by.
    EXPECT_TRUE(Por::Util::TraitsEqual(*none, *Dword(7)));
}

}  // namespace
