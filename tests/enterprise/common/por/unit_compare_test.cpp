// The three-way order of units: every pair of kinds, then the rules within a kind, traits and
// the strict order derived from it.
#include "enterprise/common/por/unit_compare.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "enterprise/common/por/value_type.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;

// Pins down the exact results, not just the signs, of the three-way comparison of units and of the
// less-than test that goes with it. The first two tests walk the kinds by index, including a unit
// that visits no kind at all. The third runs a table whose rows build two units and give the
// expected order, which CompareUnits and UnitLess must both bear out. The last compares units with
// themselves, where NaN needs care because by value it equals nothing.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PorUnitCompareTest, DifferentKindsOrderByKindIndexWhateverTheValues) {
    for (uint32_t left_kind = 0; left_kind < 17; ++left_kind) {
        for (uint32_t right_kind = 0; right_kind < 17; ++right_kind) {
            const UnitPtr left = SampleOfKind(left_kind);
            const UnitPtr right = SampleOfKind(right_kind);
            const int expected = left_kind < right_kind ? -1 : left_kind > right_kind ? 1 : 0;
            EXPECT_EQ(Por::Util::CompareValues(*left, *right), expected)
                << Describe(*left) << " / " << Describe(*right);
            // CompareUnits goes on to traits when the values tie, so 0 for two samples of one kind
            // also needs them to carry matching traits.
            EXPECT_EQ(Por::Util::CompareUnits(*left, *right), expected)
                << Describe(*left) << " / " << Describe(*right);
        }
    }
}

TEST(PorUnitCompareTest, AUnitThatVisitsNothingSortsAfterEveryKind) {
    // This unit reports no kind, and its index is 17, one past the last real kind, which is why it
    // lands behind each of them.
    const UnitPtr none = NoKind();
    for (uint32_t kind = 0; kind < 17; ++kind) {
        const UnitPtr unit = SampleOfKind(kind);
        EXPECT_EQ(Por::Util::CompareUnits(*none, *unit), 1) << kind;
        EXPECT_EQ(Por::Util::CompareUnits(*unit, *none), -1) << kind;
        EXPECT_EQ(Por::Util::GetValueTypeIndex(*unit), kind);
    }
    // Two such units tie in the order, although UnitEqual calls two separate ones unequal, so 0
    // must not be read as equality.
    EXPECT_EQ(Por::Util::CompareUnits(*none, *NoKind()), 0);
    EXPECT_EQ(Por::Util::GetValueTypeIndex(*none), 17u);
}

TEST(PorUnitCompareTest, SameKindRules) {
    struct Case {
        const char* what;
        std::function<UnitPtr()> left;
        std::function<UnitPtr()> right;
        int order;
    };
    // The double rows fit a rule of -1 for less, 0 for equal and 1 for the rest: NaN against 1.0
    // is neither less nor equal, so it gives 1, and so does 1.0 against NaN. Word 65535 and qword
    // 2^64-1 would turn negative if they were read as signed numbers of their width. Strings
    // compare by 16-bit units, so 0xD800 sorts before 0xE000.
    const Case kCases[] = {
        // Kinds before values.
        {"sdword 5, qword 3", [] { return SDword(5); }, [] { return Qword(3); }, -1},
        {"qword 0, sqword -1", [] { return Qword(0); }, [] { return SQword(-1); }, -1},
        {"nil, false", [] { return Nil(); }, [] { return Boolean(false); }, -1},
        {"true, byte 0", [] { return Boolean(true); }, [] { return Byte(0); }, -1},
        {"composite, array", [] { return CompositeOf(); }, [] { return ArrayOf(); }, 1},
        // Each kind's own arithmetic.
        {"nil, nil", [] { return Nil(); }, [] { return Nil(); }, 0},
        {"false, true", [] { return Boolean(false); }, [] { return Boolean(true); }, -1},
        {"byte 255, 1", [] { return Byte(255); }, [] { return Byte(1); }, 1},
        {"sbyte -1, 1", [] { return SByte(-1); }, [] { return SByte(1); }, -1},
        {"word 65535, 1", [] { return Word(65535); }, [] { return Word(1); }, 1},
        {"sword -1, 1", [] { return SWord(-1); }, [] { return SWord(1); }, -1},
        {"sdword -5, 3", [] { return SDword(-5); }, [] { return SDword(3); }, -1},
        {"dword 4294967295, 0", [] { return Dword(4294967295u); }, [] { return Dword(0); }, 1},
        {"dword 7, 7", [] { return Dword(7); }, [] { return Dword(7); }, 0},
        {"qword 2^64-1, 0", [] { return Qword(~0ull); }, [] { return Qword(0); }, 1},
        {"sqword min, max", [] { return SQword(std::numeric_limits<int64_t>::min()); },
         [] { return SQword(std::numeric_limits<int64_t>::max()); }, -1},
        {"double 1.5, 2.5", [] { return Double(1.5); }, [] { return Double(2.5); }, -1},
        {"NaN, 1.0", [] { return Double(kNaN); }, [] { return Double(1.0); }, 1},
        {"1.0, NaN", [] { return Double(1.0); }, [] { return Double(kNaN); }, 1},
        {"NaN, NaN", [] { return Double(kNaN); }, [] { return Double(kNaN); }, 1},
        {"+0.0, -0.0", [] { return Double(0.0); }, [] { return Double(-0.0); }, 0},
        // Strings and blobs unit by unit and byte by byte, a prefix first.
        {"empty string, a", [] { return String(u""); }, [] { return String(u"a"); }, -1},
        {"ab, abc", [] { return String(u"ab"); }, [] { return String(u"abc"); }, -1},
        {"b, abc", [] { return String(u"b"); }, [] { return String(u"abc"); }, 1},
        {"0xD800, 0xE000", [] { return String(u"\xD800"); }, [] { return String(u"\xE000"); }, -1},
        {"0xFFFF, a", [] { return String(u"\xFFFF"); }, [] { return String(u"a"); }, 1},
        {"empty blob, 00", [] { return Blob({}); }, [] { return Blob({0}); }, -1},
        {"01 FF, 02",
         [] {
             return Blob({0x01, 0xFF});
         },
         [] { return Blob({0x02}); }, -1},
        {"80, 7F", [] { return Blob({0x80}); }, [] { return Blob({0x7F}); }, 1},
        {"01 02, 01 02",
         [] {
             return Blob({1, 2});
         },
         [] {
             return Blob({1, 2});
         },
         0},
        // GUIDs field by field, the first as an unsigned number.
        {"GUID first fields 0x80000000, 1",
         [] {
             // Read as unsigned, 0x80000000 is 2147483648 and beats 1, giving 1; read as signed it
             // would be negative and give -1.
             return GuidUnit({0x80000000u, 0, 0, {}});
         },
         [] {
             return GuidUnit({1, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
         },
         1},
        {"GUID second fields",
         [] {
             // 0x0100 is 256 and beats 0x00FF, which is 255. A byte-wise comparison of
             // little-endian memory would see 00 against FF and answer the other way.
             return GuidUnit({1, 0x0100, 0, {}});
         },
         [] {
             return GuidUnit({1, 0x00FF, 0xFFFF, {0xFF}});
         },
         1},
        {"GUID third fields",
         [] {
             return GuidUnit({1, 2, 0x0001, {0xFF}});
         },
         [] {
             return GuidUnit({1, 2, 0x0002, {0x00}});
         },
         -1},
        {"GUID last bytes",
         [] {
             return GuidUnit({1, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0x80}});
         },
         [] {
             return GuidUnit({1, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0x7F}});
         },
         1},
        {"equal GUIDs",
         [] {
             return GuidUnit({1, 2, 3, {4}});
         },
         [] {
             return GuidUnit({1, 2, 3, {4}});
         },
         0},
        {"error codes 5, 7",
         [] { return ErrorUnit(Common::Error(5, COMMON_ERROR_SITE("f", "g", 1))); },
         [] { return ErrorUnit(Common::Error(7, COMMON_ERROR_SITE("f", "g", 1))); }, -1},
        // Arrays: fewer elements first, then the first differing pair.
        {"[9], [1, 1]", [] { return ArrayOf(Dword(9)); },
         [] { return ArrayOf(Dword(1), Dword(1)); }, -1},
        {"[1, 2], [1, 3]", [] { return ArrayOf(Dword(1), Dword(2)); },
         [] { return ArrayOf(Dword(1), Dword(3)); }, -1},
        {"[3, 1], [2, 9]", [] { return ArrayOf(Dword(3), Dword(1)); },
         [] { return ArrayOf(Dword(2), Dword(9)); }, 1},
        {"[], []", [] { return ArrayOf(); }, [] { return ArrayOf(); }, 0},
        {"[1 <A = nil>], [1]",
         [] {
             // Lengths and element values tie, so the element's own trait decides: elements are
             // compared as whole units, not as bare values.
             return ArrayOf(WithTraits(Dword(1), Field{"A", Nil()}));
         },
         [] { return ArrayOf(Dword(1)); }, 1},
        // Composites: unmatched names first, then the pairs in the left one's order.
        {"{a: 1, b: 5}, {a: 1, b: 7}",
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(5)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(7)});
         },
         -1},
        {"{a: 1, c: 1}, {a: 1, b: 1}",
         [] {
             // The a properties pair up, leaving c on the left and b on the right; c sorts after
             // b, so the result is 1.
             return CompositeOf(Field{"a", Dword(1)}, Field{"c", Dword(1)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(1)});
         },
         1},
        {"{a: 1}, {a: 1, b: 1}",
         [] {
             return CompositeOf(Field{"a", Dword(1)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(1)});
         },
         -1},
        {"{b: 1, a: 2}, {a: 2, b: 1}",
         [] {
             return CompositeOf(Field{"b", Dword(1)}, Field{"a", Dword(2)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(2)}, Field{"b", Dword(1)});
         },
         0},
        {"{a: 9, b: 1}, {a: 1, c: 1}: the unmatched names decide over the pairs",
         [] {
             // The a pair alone, 9 against 1, would give 1, but the leftover b sorts before the
             // leftover c and that is settled first.
             return CompositeOf(Field{"a", Dword(9)}, Field{"b", Dword(1)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"c", Dword(1)});
         },
         -1},
        {"{\"\": 1}, {}: an empty name is never unmatched",
         [] {
             // The left side has a property the right one lacks, yet its empty name is skipped,
             // which leaves nothing to tell the two apart.
             return CompositeOf(Field{"", Dword(1)});
         },
         [] { return CompositeOf(); }, 0},
        // The left composite's order decides between differing pairs, both ways round.
        {"{a: 1, b: 2}, {b: 1, a: 2}",
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(2)});
         },
         [] {
             return CompositeOf(Field{"b", Dword(1)}, Field{"a", Dword(2)});
         },
         -1},
        {"{b: 1, a: 2}, {a: 1, b: 2}",
         [] {
             // The same two composites as in the row above, swapped. There a came first on the
             // left, here b does, each time 1 against 2, so swapping the operands does not flip
             // the sign.
             return CompositeOf(Field{"b", Dword(1)}, Field{"a", Dword(2)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(2)});
         },
         -1},
        // Unmatched names are not transitive.
        {"{b: 1}, {a: 1, b: 1}",
         [] {
             // This row and the next two form a chain: {b: 1} sorts before {a: 1, b: 1}, which
             // sorts before {a: 2, c: 1}, yet {b: 1} sorts after {a: 2, c: 1}.
             return CompositeOf(Field{"b", Dword(1)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(1)});
         },
         -1},
        {"{a: 1, b: 1}, {a: 2, c: 1}",
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(1)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(2)}, Field{"c", Dword(1)});
         },
         -1},
        {"{b: 1}, {a: 2, c: 1}",
         [] {
             // No name pairs up, so the left side's b is set against a on the right and sorts
             // after it.
             return CompositeOf(Field{"b", Dword(1)});
         },
         [] {
             return CompositeOf(Field{"a", Dword(2)}, Field{"c", Dword(1)});
         },
         1},
        // Traits, once the values are equal.
        {"1 <A = 1>, 1: an unmatched trait sorts last",
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         [] { return Dword(1); }, 1},
        {"1, 1 <A = 1>", [] { return Dword(1); },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         -1},
        {"values before traits",
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         [] { return Dword(2); }, -1},
        {"paired traits",
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         0},
        {"unmatched traits of one name by value",
         [] {
             // Traits pair up only when name and value both agree, so these two A traits are both
             // left over and 1 against 2 decides.
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(2)});
         },
         -1},
        {"unmatched traits by name first",
         [] {
             return WithTraits(Dword(1), Field{"B", Dword(1)});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(5)});
         },
         1},
        {"the least of a run of one name stands for its side",
         [] {
             // The two A traits form one run, represented by its least value: 1 against 2 gives
             // -1, where the leading 3 would have given 1.
             return WithTraits(Dword(1), Field{"A", Dword(3)}, Field{"A", Dword(1)});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(2)});
         },
         -1},
        {"a trait of another name ends the run",
         [] {
             // B splits the A traits, so the run holds just the 3 and the later 1 does not count;
             // 3 against 2 gives 1.
             return WithTraits(Dword(1), Field{"A", Dword(3)}, Field{"B", Dword(0)},
                               Field{"A", Dword(1)});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(2)});
         },
         1},
        {"trait values compare their own traits",
         [] {
             return WithTraits(Dword(1), Field{"A", WithTraits(Dword(1), Field{"T", Nil()})});
         },
         [] {
             return WithTraits(Dword(1), Field{"A", Dword(1)});
         },
         1},
    };
    for (const Case& c : kCases) {
        const UnitPtr left = c.left();
        const UnitPtr right = c.right();
        EXPECT_EQ(Por::Util::CompareUnits(*left, *right), c.order) << c.what;
        // UnitLess may hold only for -1. Rows that expect 0 and rows that expect 1, such as NaN
        // against 1.0 either way round, must both give false.
        EXPECT_EQ(Por::Util::UnitLess(*left, *right), c.order == -1) << c.what;
    }
}

TEST(PorUnitCompareTest, AUnitNeverSortsBeforeItself) {
    std::vector<UnitPtr> units;
    // The bound includes 17, so 18 samples fill positions 0 to 17 and the NaN unit pushed next is
    // at position 18.
    for (uint32_t kind = 0; kind <= 17; ++kind) units.push_back(SampleOfKind(kind));
    units.push_back(Double(kNaN));
    units.push_back(WithTraits(Double(kNaN), Field{"A", Double(kNaN)}));
    units.push_back(ArrayOf(Double(kNaN)));
    for (const UnitPtr& unit : units) {
        EXPECT_FALSE(Por::Util::UnitLess(*unit, *unit)) << Describe(*unit);
        // Two separately built NaN units compare as 1 in the table above, but a unit set against
        // itself must give 0, so identity has to count before values do.
        EXPECT_EQ(Por::Util::CompareUnits(*unit, *unit), 0) << Describe(*unit);
    }
    // Two NaNs: neither sorts before the other.
    const UnitPtr nan = Double(kNaN);
    // The two NaN units are separate objects. CompareUnits gives 1 for such a pair, which leaves
    // UnitLess false in both directions.
    EXPECT_FALSE(Por::Util::UnitLess(*nan, *units[18]));
    EXPECT_FALSE(Por::Util::UnitLess(*units[18], *nan));
}

}  // namespace
