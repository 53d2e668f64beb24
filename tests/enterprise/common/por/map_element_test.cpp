// Lookups in maps stored as composites and as arrays of "first"/"second" pairs.
#include "enterprise/common/por/map_element.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;

// Takes over both units. Cases that need a broken entry, such as one without "second", build the
// composite directly instead.
UnitPtr Pair(UnitPtr first, UnitPtr second) {
    return CompositeOf(Field{"first", std::move(first)}, Field{"second", std::move(second)});
}

TEST(PorMapElementTest, FindsTheValueOfAKey) {
    struct Case {
        const char* what;
        std::function<UnitPtr()> map;
        const char* key;
        const char* value;  // Describe of the result; null: none
    };
    // Arrays are searched from the front and the first match decides. In the case of the empty
    // key, Dword(7) is no string and so counts as "", which gives 1 and not the 2 of the real
    // empty string behind it.
    const Case kCases[] = {
        {"a composite",
         [] {
             return CompositeOf(Field{"a", Dword(1)}, Field{"b", Dword(2)});
         },
         "a", "dword 1"},
        {"a composite without the key",
         [] {
             return CompositeOf(Field{"a", Dword(1)});
         },
         "c", nullptr},
        {"pairs, the second key",
         [] { return ArrayOf(Pair(String(u"a"), Dword(1)), Pair(String(u"b"), Dword(2))); }, "b",
         "dword 2"},
        {"pairs without the key",
         [] { return ArrayOf(Pair(String(u"a"), Dword(1)), Pair(String(u"b"), Dword(2))); }, "c",
         nullptr},
        {"a matching pair without a second ends the search",
         [] {
             // The first entry matches "a" but has no value, so the answer is null and the 2 in
             // the next entry is not reached.
             return ArrayOf(CompositeOf(Field{"first", String(u"a")}),
                            Pair(String(u"a"), Dword(2)));
         },
         "a", nullptr},
        {"a first that is no string is the empty key",
         [] { return ArrayOf(Pair(Dword(7), Dword(1)), Pair(String(u""), Dword(2))); }, "",
         "dword 1"},
        {"elements that are no pairs are passed over",
         [] {
             // Neither a dword nor a composite without "first" stops the search, so the third
             // element is still found.
             return ArrayOf(Dword(1), CompositeOf(Field{"second", Dword(9)}),
                            Pair(String(u"k"), Dword(3)));
         },
         "k", "dword 3"},
        {"keys in UTF-8", [] { return ArrayOf(Pair(String(u"gr\u00fc\u00df"), Dword(4))); },
         "gr\xC3\xBC\xC3\x9F", "dword 4"},
        {"a unit of another kind", [] { return String(u"a"); }, "a", nullptr},
    };
    for (const Case& c : kCases) {
        const UnitPtr map = c.map();
        // The map stays in a local while the plain pointer found is in use. The key is built from
        // a std::string and therefore has hash 0, so it can match only by its text.
        const Por::View::Unit* found =
            Por::Util::FindMapElement(*map, Por::Name(std::string(c.key)));
        if (c.value == nullptr) {
            EXPECT_EQ(found, nullptr) << c.what;
        } else {
            // Ends the test on null, because the next line dereferences the pointer.
            ASSERT_NE(found, nullptr) << c.what;
            EXPECT_EQ(Describe(*found), c.value) << c.what;
        }
    }
}

}  // namespace
