// Entry names: matched and ordered by their upper-cased forms.
#include "core/common/registry/entry_names.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/common/registry/registry_test_tree.h"

namespace {

using Common::Registry::ComparedName;
using Common::Registry::ComparedPrefix;
using Common::Registry::CompareNames;
using Common::Registry::kNoNamePrefix;
using Common::Registry::NamesEqual;
using registry_test::N;

// Reduces a comparison result to -1, 0 or 1, since only its sign is compared.
int Sign(int n) { return (n > 0) - (n < 0); }

TEST(EntryNamesTest, NamesCompareUpperCased) {
    struct Case {
        std::u16string a;
        std::u16string b;
        int order;  // of a against b
    };
    const Case kCases[] = {
        {u"Global", u"GLOBAL", 0},
        {u"global", u"Global", 0},
        {u"abc", u"abd", -1},
        {u"", u"", 0},
        {u"a", u"", 1},
        {u"ab", u"a", 1},
        {u"[", u"{", -1},
        {u"@", u"`", -1},
        {u"_", u"a", 1},
        {u"Z", u"a", 1},
        {u"a1_-", u"A1_-", 0},
        {u"i", u"I", 0},
        {u"\u0131", u"I", 0},
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},
        {u"\u00e9", u"E", 1},
        {u"stra\u00dfe", u"STRASSE", 0},
        {u"\u00df", u"ss", 0},
        {u"\u00dfa", u"ssb", -1},
        {u"\u03c3", u"\u03a3", 0},
        {u"\u212a", u"k", 1},
        {u"port\u00e9", u"PORT", 1},
        {u"x\u00e9", u"Y", -1},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(NamesEqual(c.a, c.b), c.order == 0) << N(c.a) << " " << N(c.b);
        EXPECT_EQ(NamesEqual(c.b, c.a), c.order == 0) << N(c.b) << " " << N(c.a);
        EXPECT_EQ(Sign(CompareNames(c.a, c.b)), c.order) << N(c.a) << " " << N(c.b);
        EXPECT_EQ(Sign(CompareNames(c.b, c.a)), -c.order) << N(c.b) << " " << N(c.a);
        // The compared forms order the names the same way, and so do prefixes that differ.
        EXPECT_EQ(Sign(ComparedName(c.a).compare(ComparedName(c.b))), c.order)
            << N(c.a) << " " << N(c.b);
        const uint64_t a = ComparedPrefix(c.a);
        const uint64_t b = ComparedPrefix(c.b);
        // Equal prefixes leave the order open, and kNoNamePrefix says nothing about a name; in
        // both cases the full comparison has to decide.
        if (a != b && a != kNoNamePrefix && b != kNoNamePrefix) {
            EXPECT_EQ(a < b ? -1 : 1, c.order) << N(c.a) << " " << N(c.b);
        }
    }
}

TEST(EntryNamesTest, PrefixesTellApartTheFirstNineUnitsOfASCIINames) {
    struct Case {
        std::u16string a;
        std::u16string b;
        int order;  // of the prefixes: 0 when they are equal
    };
    // Digits are compared as characters, so "value9" comes after "VALUE10". A name that ends sorts
    // before one that goes on, even with U+0001. Nine units of 7 bits take 63 of the 64 bits: a
    // difference in the ninth unit shows, while the tenth of "ABCDEFGHIj" is lost and the prefixes
    // are equal.
    const Case kCases[] = {
        {u"value9", u"VALUE10", 1},
        {u"a", u"a\u0001", -1},
        {u"", u"\u0001", -1},
        {u"abcdefghi", u"ABCDEFGHIj", 0},
        {u"abcdefghI", u"abcdefghj", -1},
        {u"Key", u"KEY", 0},
        {u"~", u"\u007f", -1},
    };
    for (const Case& c : kCases) {
        const uint64_t a = ComparedPrefix(c.a);
        const uint64_t b = ComparedPrefix(c.b);
        EXPECT_EQ(a == b ? 0 : a < b ? -1 : 1, c.order) << N(c.a) << " " << N(c.b);
    }
    EXPECT_EQ(ComparedPrefix(u"\u00e9"), kNoNamePrefix);
    // One unit outside ASCII, even behind ASCII ones, leaves the name without a usable prefix.
    EXPECT_EQ(ComparedPrefix(u"ab\u00e9"), kNoNamePrefix);
}

}  // namespace
