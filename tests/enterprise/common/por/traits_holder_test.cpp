// The traits holder: its order, the equivalent traits it drops, removal by name, the null trait
// it refuses, and the same answers for values that the unit order cannot rank.
#include "enterprise/common/por/traits_holder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "enterprise/common/por/module_error.h"
#include "tests/enterprise/common/por/module_error_expect.h"
#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;
using Texts = std::vector<std::string>;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// "A = dword 1" for each trait offered, until `stop_after` traits (0: all).
class TraitLister : public Por::ItemProcessor<const Por::View::Trait> {
public:
    explicit TraitLister(size_t stop_after = 0) : stop_after_(stop_after) {}
    bool Process(const Por::View::Trait& trait) override {
        texts.push_back(std::string(trait.GetName().GetText()) + " = " +
                        Describe(trait.GetValue()));
        // The size is at least 1 after the push, so a limit of 0 never matches and the listing
        // runs to the end; a limit of 1 stops after the first trait.
        return texts.size() == stop_after_;
    }
    Texts texts;

private:
    size_t stop_after_;
};

Texts List(const Por::View::Traits& traits) {
    TraitLister lister;
    traits.ForEach(lister);
    return lister.texts;
}

Texts ListNamed(const Por::View::Traits& traits, const Por::Name& name) {
    TraitLister lister;
    traits.ForEach(name, lister);
    return lister.texts;
}

void Add(Por::TraitsHolder& holder, Por::Name name, UnitPtr value, int* destroyed = nullptr) {
    std::unique_ptr<Por::View::Trait> trait =
        MakeTrait(std::move(name), std::move(value), destroyed);
    holder.Add(trait);
    // The holder must take the trait out of the caller's pointer even when an equivalent one is
    // already held and the new one is dropped.
    EXPECT_EQ(trait, nullptr);
}

TEST(PorTraitsHolderTest, KeepsTraitsInOrderAndOneOfEachNameAndValue) {
    struct Case {
        const char* what;
        std::function<void(Por::TraitsHolder&)> add;
        Texts held;
    };
    const Case kCases[] = {
        {"names in strcmp order",
         [](Por::TraitsHolder& h) {
             // Names compare by character code and not by alphabet: `B` is 66 and `a` is 97, so
             // upper case comes first.
             Add(h, "B", Dword(1));
             Add(h, "A", Dword(1));
             Add(h, "a", Dword(1));
         },
         {"A = dword 1", "B = dword 1", "a = dword 1"}},
        {"values of one name in order",
         [](Por::TraitsHolder& h) {
             Add(h, "A", Dword(2));
             Add(h, "A", Dword(1));
             Add(h, "A", Dword(3));
         },
         {"A = dword 1", "A = dword 2", "A = dword 3"}},
        {"a value with traits of its own is another value",
         [](Por::TraitsHolder& h) {
             // The value 1 with a trait and the bare value 1 are both kept, and the bare one sorts
             // first although it is added second.
             Add(h, "A", WithTraits(Dword(1), Field{"T", Nil()}));
             Add(h, "A", Dword(1));
         },
         {"A = dword 1", "A = dword 1 <T = nil>"}},
        {"kinds before values",
         [](Por::TraitsHolder& h) {
             // Both hold 1, so the kind decides: dword has index 6 and qword 8, which puts dword
             // first against the order of addition.
             Add(h, "A", Qword(1));
             Add(h, "A", Dword(1));
         },
         {"A = dword 1", "A = qword 1"}},
        {"run-time and literal names are one name",
         [](Por::TraitsHolder& h) {
             // The first name is built from a std::string and the others from a literal. The
             // second dword 1 must be dropped as a duplicate, and 0 must sort ahead of the 1 held
             // under the run-time name.
             Add(h, Por::Name(std::string("A")), Dword(1));
             Add(h, "A", Dword(1));
             Add(h, "A", Dword(0));
         },
         {"A = dword 0", "A = dword 1"}},
    };
    for (const Case& c : kCases) {
        Por::TraitsHolder holder;
        c.add(holder);
        EXPECT_EQ(List(holder), c.held) << c.what;
    }
}

TEST(PorTraitsHolderTest, AnEquivalentTraitIsDestroyedAtOnce) {
    int first = 0, second = 0;
    {
        // The inner scope ends the holder's life, so that the last check sees the held trait
        // destroyed with it.
        Por::TraitsHolder holder;
        Add(holder, "A", Dword(1), &first);
        Add(holder, "A", Dword(1), &second);
        // The newcomer is the one that goes: its counter reads 1 as soon as Add returns, while the
        // trait held before is untouched.
        EXPECT_EQ(second, 1);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(List(holder), (Texts{"A = dword 1"}));
    }
    EXPECT_EQ(first, 1);
}

TEST(PorTraitsHolderTest, RemoveTakesEveryTraitOfTheNameAndCountsThem) {
    int destroyed = 0;
    Por::TraitsHolder holder;
    Add(holder, "A", Dword(1), &destroyed);
    Add(holder, "B", Dword(1));
    Add(holder, "A", Dword(2), &destroyed);
    EXPECT_EQ(ListNamed(holder, "A"), (Texts{"A = dword 1", "A = dword 2"}));
    EXPECT_EQ(holder.Remove("A"), 2u);
    // The holder is still alive here, so both traits were destroyed by Remove and not by the
    // holder's end.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(List(holder), (Texts{"B = dword 1"}));
    EXPECT_EQ(holder.Remove("A"), 0u);
    EXPECT_EQ(ListNamed(holder, "A"), Texts{});
    EXPECT_EQ(ListNamed(holder, "C"), Texts{});
}

TEST(PorTraitsHolderTest, EnumerationsStopWhereTheProcessorSays) {
    Por::TraitsHolder holder;
    Add(holder, "A", Dword(1));
    Add(holder, "A", Dword(2));
    Add(holder, "B", Dword(1));
    TraitLister first(1);
    holder.ForEach(first);
    EXPECT_EQ(first.texts, (Texts{"A = dword 1"}));
    TraitLister first_named(1);
    // Two traits named A are held, so a single text shows that the named enumeration heeds the
    // processor too.
    holder.ForEach("A", first_named);
    EXPECT_EQ(first_named.texts, (Texts{"A = dword 1"}));
}

TEST(PorTraitsHolderTest, AHolderWithoutAddOffersNothing) {
    Por::TraitsHolder holder;
    EXPECT_EQ(List(holder), Texts{});
    EXPECT_EQ(ListNamed(holder, "A"), Texts{});
    EXPECT_EQ(holder.Remove("A"), 0u);
}

TEST(PorTraitsHolderTest, ANullTraitIsRefusedAndChangesNothing) {
    // Run on an empty holder and on one with a trait, since a refusal must leave both as they
    // were.
    for (bool with_traits : {false, true}) {
        Por::TraitsHolder holder;
        if (with_traits) Add(holder, "A", Dword(1));
        std::unique_ptr<Por::View::Trait> none;
        try {
            holder.Add(none);
            ADD_FAILURE() << "no throw";
        } catch (const Por::ModuleError& error) {
            EXPECT_TRUE(ModuleErrorIs(error, {0xfa000b, u"POR: Null units are forbidden.",
                                              "enterprise/common/por/traits_holder", "Add", 109}));
            const Common::ErrorInfo* head = error.GetHead();
            EXPECT_EQ(head->ops->GetIntParameter(head, "TraceLevel"), 1u);
            EXPECT_STREQ(head->ops->GetParameterNames(head), "TraceLevel,$module");
        }
        EXPECT_EQ(List(holder), with_traits ? Texts{"A = dword 1"} : Texts{});
    }
}

// Values that the unit order cannot rank (a NaN is neither before nor after anything of its
// kind) still give one holder for one order of additions.
TEST(PorTraitsHolderTest, UnrankableValuesGiveTheSameHolderEveryTime) {
    // Traced for A: 2 is held, the NaN is dropped, 1 goes before 2, qword 1 goes before the
    // doubles, the second NaN is dropped and 3 goes last. For B the NaN is held first, so 1 and
    // the second NaN are dropped.
    auto build = [] {
        Por::TraitsHolder holder;
        Add(holder, "A", Double(2.0));
        Add(holder, "A", Double(kNaN));
        Add(holder, "A", Double(1.0));
        Add(holder, "A", Qword(1));
        Add(holder, "A", Double(kNaN));
        Add(holder, "A", Double(3.0));
        Add(holder, "B", Double(kNaN));
        Add(holder, "B", Double(1.0));
        Add(holder, "B", Double(kNaN));
        return List(holder);
    };
    const Texts first = build();
    // A NaN ranks equal to every double: it is dropped where a double of its name is held, and
    // where it is held first, later doubles of its name are dropped. Other kinds sort apart.
    EXPECT_EQ(first, (Texts{"A = qword 1", "A = double 1", "A = double 2", "A = double 3",
                            "B = double nan"}));
    // Repeated builds could reveal an order that hangs on addresses or other state of a single
    // run.
    for (int run = 0; run < 5; ++run) EXPECT_EQ(build(), first);
}

}  // namespace
