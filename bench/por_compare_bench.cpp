// CompareUnits and UnitEqual of two trees of 100,000 units (a composite of arrays of
// composites, each holding scalars, strings and units with traits) that differ only in their
// last leaf, beside a straightforward recursive comparison of the same data held in plain
// standard containers. Goal: ratios of at most 3 (the dispatch costs four virtual calls per pair
// of values, the plain comparison a switch).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_rounds.h"
#include "enterprise/common/por/unit_compare.h"
#include "enterprise/common/por/unit_equality.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

// With 94 leaves a record makes 100 units: itself, id, name, flag, the trait on flag, the values
// array and the leaves. That gives 10 * 100 * 100 = 100,000, plus ten group arrays and the root,
// so main prints 100,011. The row labels in main repeat the rounded size and the 20 repeats as
// text and have to follow a change here.
constexpr int kGroups = 10;            // properties of the root
constexpr int kRecordsPerGroup = 100;  // composites in each group's array
constexpr int kValuesPerRecord = 94;   // leaves in each record's array
constexpr int kRepeats = 20;           // comparisons per timed call

// PlainCompare orders values of different kinds by these numbers, so the order of the enumerators
// is part of its result: a dword (0) sorts before a string (2).
enum Kind { kDword, kDouble, kString, kArray, kComposite };

// The plain form: a value of one kind, its elements or properties, and its traits in order.
struct Plain {
    // MakeTree sets no kind for its id, flag and tail leaves and relies on this default.
    Kind kind = kDword;
    uint32_t dword = 0;
    double real = 0;
    std::u16string text;
    std::vector<Plain> elements;
    // Matched by name in both comparisons, so their order does not affect equality. Traits are
    // matched by position, so theirs does.
    std::vector<std::pair<std::string, Plain>> properties;
    std::vector<std::pair<std::string, Plain>> traits;
};

// string::compare may return any negative or positive number. main tests for exactly -1 and 1 and
// adds the orders up, so the magnitude has to go.
int Sign(int value) { return (value > 0) - (value < 0); }

template <class T>
int CompareNumbers(T left, T right) {
    // A NaN on either side fails both tests and gives 1, in both directions. The doubles in these
    // trees are multiples of 0.5, so this does not come up.
    return left < right ? -1 : left == right ? 0 : 1;
}

// A linear scan, short here because no composite has more than ten properties. The pointer refers
// into `composite` and holds as long as its properties are not changed.
const Plain* FindProperty(const Plain& composite, const std::string& name) {
    for (const auto& [key, value] : composite.properties)
        if (key == name) return &value;
    return nullptr;
}

// Declared ahead because a trait's value is a full value that may have traits itself: this
// function and PlainCompareTraits call each other.
int PlainCompare(const Plain& left, const Plain& right);

int PlainCompareTraits(const Plain& left, const Plain& right) {
    // A difference in count decides before any name is read, and equal counts keep the index below
    // within both vectors.
    if (left.traits.size() != right.traits.size())
        return CompareNumbers(left.traits.size(), right.traits.size());
    for (size_t i = 0; i < left.traits.size(); ++i) {
        if (int c = Sign(left.traits[i].first.compare(right.traits[i].first))) return c;
        if (int c = PlainCompare(left.traits[i].second, right.traits[i].second)) return c;
    }
    return 0;
}

// Orders by kind, then by value, then by traits, and gives -1, 0 or 1; the first difference found
// decides.
int PlainCompare(const Plain& left, const Plain& right) {
    if (left.kind != right.kind) return CompareNumbers(left.kind, right.kind);
    int result = 0;
    switch (left.kind) {
        case kDword:
            result = CompareNumbers(left.dword, right.dword);
            break;
        case kDouble:
            result = CompareNumbers(left.real, right.real);
            break;
        case kString:
            result = Sign(left.text.compare(right.text));
            break;
        case kArray:
            // The shorter array comes first whatever it holds: [9] sorts before [1, 1].
            if (left.elements.size() != right.elements.size())
                return CompareNumbers(left.elements.size(), right.elements.size());
            for (size_t i = 0; i < left.elements.size() && result == 0; ++i)
                result = PlainCompare(left.elements[i], right.elements[i]);
            break;
        case kComposite:
            // A left property that the right lacks settles the order as 1. The break at the first
            // difference leaves just this loop; the nonzero result then skips the size test below.
            for (const auto& [name, value] : left.properties) {
                const Plain* other = FindProperty(right, name);
                if (other == nullptr) return 1;
                if ((result = PlainCompare(value, *other)) != 0) break;
            }
            // After a full walk each left name was found on the right, so with distinct names a
            // different size means that the right has extra properties, and the left is less.
            if (result == 0 && left.properties.size() != right.properties.size()) return -1;
            break;
    }
    // Traits matter only between equal values. The early returns above already have a nonzero
    // answer and need no look at them.
    return result != 0 ? result : PlainCompareTraits(left, right);
}

bool PlainEqual(const Plain& left, const Plain& right);

bool PlainTraitsEqual(const Plain& left, const Plain& right) {
    if (left.traits.size() != right.traits.size()) return false;
    for (size_t i = 0; i < left.traits.size(); ++i) {
        if (left.traits[i].first != right.traits[i].first ||
            !PlainEqual(left.traits[i].second, right.traits[i].second))
            return false;
    }
    return true;
}

// Traits are tested before the value here, the reverse of PlainCompare; for a yes or no answer the
// sequence makes no difference.
bool PlainEqual(const Plain& left, const Plain& right) {
    if (left.kind != right.kind || !PlainTraitsEqual(left, right)) return false;
    switch (left.kind) {
        case kDword:
            return left.dword == right.dword;
        case kDouble:
            return left.real == right.real;
        case kString:
            return left.text == right.text;
        case kArray:
            if (left.elements.size() != right.elements.size()) return false;
            for (size_t i = 0; i < left.elements.size(); ++i)
                if (!PlainEqual(left.elements[i], right.elements[i])) return false;
            return true;
        case kComposite:
            // With distinct names, equal counts and each left name found on the right prove the
            // same set of names, so no second pass from the right is needed.
            if (left.properties.size() != right.properties.size()) return false;
            for (const auto& [name, value] : left.properties) {
                const Plain* other = FindProperty(right, name);
                if (other == nullptr || !PlainEqual(value, *other)) return false;
            }
            return true;
    }
    // No Kind gets here, as all five cases return.
    return false;
}

// Both forms of one tree; `last` is the value of the very last leaf.
struct Tree {
    Plain plain;
    por_test::UnitPtr unit;
    size_t units = 0;
};

// Cycles through the three scalar kinds: 3 gives the dword 3, 4 the double 2.0 and 5 the string
// "value f" (5 % 26 = 5, counted from 'a').
Plain PlainScalar(int i) {
    Plain leaf;
    switch (i % 3) {
        case 0:
            leaf.kind = kDword, leaf.dword = static_cast<uint32_t>(i);
            break;
        case 1:
            leaf.kind = kDouble, leaf.real = i * 0.5;
            break;
        default:
            leaf.kind = kString, leaf.text = u"value " + std::u16string(1, u'a' + i % 26);
    }
    return leaf;
}

// Works bottom up: elements and properties become units before the parent that takes them. One
// `count` runs through the whole recursion, trait values included, and is not reset here, so the
// caller starts it at 0.
por_test::UnitPtr UnitOf(const Plain& plain, size_t& count) {
    ++count;
    por_test::UnitPtr unit;
    switch (plain.kind) {
        case kDword:
            unit = por_test::Dword(plain.dword);
            break;
        case kDouble:
            unit = por_test::Double(plain.real);
            break;
        case kString:
            unit = por_test::String(plain.text);
            break;
        case kArray: {
            std::vector<por_test::UnitPtr> elements;
            for (const Plain& element : plain.elements) elements.push_back(UnitOf(element, count));
            unit = por_test::Array(std::move(elements));
            break;
        }
        case kComposite: {
            std::vector<por_test::Field> properties;
            for (const auto& [name, value] : plain.properties)
                properties.push_back({Por::Name(name), UnitOf(value, count)});
            unit = por_test::Composite(std::move(properties));
            break;
        }
    }
    // Has to follow the switch, since it needs the unit that the case for each kind has assigned
    // by then.
    for (const auto& [name, value] : plain.traits)
        unit->MutableTraits().Append(por_test::MakeTrait(Por::Name(name), UnitOf(value, count)));
    return unit;
}

// Trees made with different `last` differ in one leaf at the end of the last record of the last
// group, so a walk in stored order passes nearly the whole tree before it meets the difference.
Tree MakeTree(uint32_t last) {
    Tree tree;
    tree.plain.kind = kComposite;
    for (int g = 0; g < kGroups; ++g) {
        Plain group;
        group.kind = kArray;
        for (int r = 0; r < kRecordsPerGroup; ++r) {
            Plain record;
            record.kind = kComposite;
            Plain id;
            id.dword = static_cast<uint32_t>(g * kRecordsPerGroup + r);
            Plain name;
            name.kind = kString;
            name.text = u"record " + std::u16string(1, u'A' + r % 26);
            Plain flag;
            flag.dword = 1;
            Plain unit_name;
            unit_name.kind = kString;
            unit_name.text = u"ms";
            // One trait per record, so 1,000 units of the tree carry one.
            flag.traits.push_back({"Unit", unit_name});
            Plain values;
            values.kind = kArray;
            for (int v = 0; v < kValuesPerRecord - 1; ++v)
                values.elements.push_back(PlainScalar(v));
            Plain tail;
            // True for g = 9 and r = 99 alone; the other 999 tails are 0 in any tree.
            tail.dword = (g == kGroups - 1 && r == kRecordsPerGroup - 1) ? last : 0;
            values.elements.push_back(tail);
            record.properties = {{"id", id}, {"name", name}, {"flag", flag}, {"values", values}};
            group.elements.push_back(std::move(record));
        }
        tree.plain.properties.push_back({"group" + std::to_string(g), std::move(group)});
    }
    // Converted from the finished plain tree, so that both forms hold the same data.
    tree.unit = UnitOf(tree.plain, tree.units);
    return tree;
}

}  // namespace

int main() {
    const Tree left = MakeTree(1);
    const Tree right = MakeTree(2);
    std::printf("trees of %zu units each\n", left.units);

    // The flags start true and turn false once a timed call finds the two trees equal, so true at
    // the end stands for the right answer throughout.
    int ours_order = 0, peer_order = 0;
    bool ours_equal = true, peer_equal = true;
    auto compare = [&] {
        for (int i = 0; i < kRepeats; ++i)
            ours_order += Por::Util::CompareUnits(*left.unit, *right.unit);
    };
    auto compare_plain = [&] {
        for (int i = 0; i < kRepeats; ++i) peer_order += PlainCompare(left.plain, right.plain);
    };
    auto equal = [&] {
        // The && skips UnitEqual after a wrong answer. While the answers are right all 20 calls
        // run, the same work as on the plain side.
        for (int i = 0; i < kRepeats; ++i)
            ours_equal = ours_equal && !Por::Util::UnitEqual(*left.unit, *right.unit);
    };
    auto equal_plain = [&] {
        for (int i = 0; i < kRepeats; ++i)
            peer_equal = peer_equal && !PlainEqual(left.plain, right.plain);
    };
    // Tested in both directions before any timing: a last leaf of 1 against 2 must give -1, and 1
    // with the sides swapped.
    bench::Require(Por::Util::CompareUnits(*left.unit, *right.unit) == -1 &&
                       PlainCompare(left.plain, right.plain) == -1 &&
                       Por::Util::CompareUnits(*right.unit, *left.unit) == 1 &&
                       PlainCompare(right.plain, left.plain) == 1,
                   "the orders of the two trees differ from the plain comparison's");
    // The second tree is built separately from the same argument, so it must be equal by content.
    // The temporaries live until the end of this statement.
    bench::Require(!Por::Util::UnitEqual(*left.unit, *right.unit) &&
                       !PlainEqual(left.plain, right.plain) &&
                       Por::Util::UnitEqual(*left.unit, *MakeTree(1).unit) &&
                       PlainEqual(left.plain, MakeTree(1).plain),
                   "the equality of the two trees differs from the plain comparison's");

    bench::PrintRow("CompareUnits of 100,000 units x20", "CompareUnits", "plain recursion",
                    bench::Compare(compare, compare_plain), 3.0);
    bench::PrintRow("UnitEqual of 100,000 units x20", "UnitEqual", "plain recursion",
                    bench::Compare(equal, equal_plain), 3.0);
    // Each timed call adds -20 to its side's sum, so the sums agree as long as bench::Compare
    // calls both sides equally often. Using the results here also keeps the compiler from dropping
    // the timed work.
    bench::Require(ours_order == peer_order && ours_equal && peer_equal,
                   "the timed results differ");
    return 0;
}
