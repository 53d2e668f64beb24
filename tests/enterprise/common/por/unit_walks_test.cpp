// The traits, array and composite walks, seen through a walker that records its calls and can
// stop at any of them.
#include "enterprise/common/por/unit_walks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/enterprise/common/por/test_units.h"

namespace {

using namespace por_test;
using Events = std::vector<std::string>;

// The overloads of ItemText have to stand before RecordingWalker. Its calls depend on the template
// parameter, and argument-dependent lookup searches the namespace of the view types, not this one,
// so an overload declared later would not be found.
std::string ItemText(const Por::View::Unit& unit) { return Describe(unit); }
// Name and value are both shown, as in "A = dword 1", because traits of one name can differ in
// value and the expected events must tell them apart.
std::string ItemText(const Por::View::Trait& trait) {
    return std::string(trait.GetName().GetText()) + " = " + Describe(trait.GetValue());
}
// Only the name is shown, so the events of a composite walk say nothing about property values.
std::string ItemText(const Por::View::Property& property) { return property.GetName().GetText(); }

// Records "Pair(l, r)", "LeftOnly(l)" and "RightOnly(r)"; answers true at call `stop_at`.
template <class Item>
class RecordingWalker : public Por::Util::PairWalker<Item> {
public:
    // Calls are counted from 1, so a `stop_at` of 0 never matches and the walk runs to its end.
    explicit RecordingWalker(size_t stop_at) : stop_at_(stop_at) {}
    bool ProcessPair(Item& left, Item& right) override {
        return Record("Pair(" + ItemText(left) + ", " + ItemText(right) + ")");
    }
    bool ProcessLeftOnly(Item& left) override { return Record("LeftOnly(" + ItemText(left) + ")"); }
    bool ProcessRightOnly(Item& right) override {
        return Record("RightOnly(" + ItemText(right) + ")");
    }
    Events events;

private:
    // The event is stored before the count is compared, so the call that stops the walk is itself
    // in the list: with `stop_at` 2 the list ends with two events. A walk that went on regardless
    // would add a third and be noticed.
    bool Record(std::string event) {
        events.push_back(std::move(event));
        return events.size() == stop_at_;
    }
    size_t stop_at_;
};

// The array and composite walks take the concrete view types. A unit of the wrong kind makes the
// cast throw std::bad_cast instead of giving a bad reference.
const Por::View::ArrayValue& AsArray(const Por::View::Unit& unit) {
    return dynamic_cast<const Por::View::ArrayValue&>(unit);
}
const Por::View::CompositeValue& AsComposite(const Por::View::Unit& unit) {
    return dynamic_cast<const Por::View::CompositeValue&>(unit);
}

enum class Walk { kTraits, kArray, kComposite };

// The events of a walk whose walker answers true at call `stop_at` (0: never).
Events RunWalk(Walk walk, const Por::View::Unit& left, const Por::View::Unit& right,
               size_t stop_at) {
    // Each walk has its own item type and so its own instance of the walker template. The traits
    // walk takes any unit as it is, while the other two need a cast first.
    switch (walk) {
        case Walk::kTraits: {
            RecordingWalker<const Por::View::Trait> walker(stop_at);
            Por::Util::WalkUnitTraits(left, right, walker);
            return walker.events;
        }
        case Walk::kArray: {
            RecordingWalker<const Por::View::Unit> walker(stop_at);
            Por::Util::WalkArrayElements(AsArray(left), AsArray(right), walker);
            return walker.events;
        }
        case Walk::kComposite: {
            RecordingWalker<const Por::View::Property> walker(stop_at);
            Por::Util::WalkCompositeProperties(AsComposite(left), AsComposite(right), walker);
            return walker.events;
        }
    }
    // Reached only for a value outside the enumerators; it gives every path a return.
    return {};
}

// All properties get the value nil, so the composites in the cases differ only in names and their
// order.
UnitPtr Props(std::initializer_list<const char*> names) {
    std::vector<Field> fields;
    for (const char* name : names) fields.push_back({Por::Name(std::string(name)), Nil()});
    return Composite(std::move(fields));
}

TEST(PorUnitWalksTest, WalksPairAndReportTheRestInOrderAndStopWhereTold) {
    struct Case {
        const char* what;
        Walk walk;
        // Functions and not finished units, so that the table stays plain data and the loop below
        // builds and owns the two units of a case.
        std::function<UnitPtr()> left;
        std::function<UnitPtr()> right;
        Events events;
    };
    const Case kCases[] = {
        {"composites {X, Y} and {Y, Z}",
         Walk::kComposite,
         [] {
             return Props({"X", "Y"});
         },
         [] {
             return Props({"Y", "Z"});
         },
         {"LeftOnly(X)", "Pair(Y, Y)", "RightOnly(Z)"}},
        {"composites in other orders",
         Walk::kComposite,
         [] {
             // The left order leads: b and a pair in that order although the right side has d, a,
             // b. The unmatched c is reported at its own place, and d, left over on the right,
             // comes last.
             return Props({"b", "a", "c"});
         },
         [] {
             return Props({"d", "a", "b"});
         },
         {"Pair(b, b)", "Pair(a, a)", "LeftOnly(c)", "RightOnly(d)"}},
        {"empty composites",
         Walk::kComposite,
         [] { return Props({}); },
         [] { return Props({}); },
         {}},
        {"traits {A = 1, A = 2} and {A = 2}",
         Walk::kTraits,
         [] {
             // The left A = 1 finds no equal partner and is left-only, and the second A then pairs
             // with A = 2. Traits are matched by name and value together, not by name alone or by
             // position.
             return WithTraits(Nil(), Field{"A", Dword(1)}, Field{"A", Dword(2)});
         },
         [] {
             return WithTraits(Nil(), Field{"A", Dword(2)});
         },
         {"LeftOnly(A = dword 1)", "Pair(A = dword 2, A = dword 2)"}},
        {"a trait of one name and another value is left-only and right-only",
         Walk::kTraits,
         [] {
             return WithTraits(Nil(), Field{"A", Dword(1)}, Field{"B", Dword(1)});
         },
         [] {
             // Both sides have an A holding the number 1, but a dword and a qword are not equal,
             // so nothing pairs. The right one is reported after all left traits are done, hence
             // behind the pair of B.
             return WithTraits(Nil(), Field{"A", Qword(1)}, Field{"B", Dword(1)});
         },
         {"LeftOnly(A = dword 1)", "Pair(B = dword 1, B = dword 1)", "RightOnly(A = qword 1)"}},
        {"trait values pair only when their own traits are equal too",
         Walk::kTraits,
         [] {
             return WithTraits(Nil(), Field{"A", WithTraits(Dword(1), Field{"T", Nil()})});
         },
         [] {
             return WithTraits(Nil(), Field{"A", Dword(1)});
         },
         {"LeftOnly(A = dword 1 <T = nil>)", "RightOnly(A = dword 1)"}},
        {"each left trait takes the first equal right trait",
         Walk::kTraits,
         [] {
             return WithTraits(Nil(), Field{"A", Dword(1)}, Field{"A", Dword(1)});
         },
         [] {
             // Both left traits equal both right ones. A right trait that is already taken must
             // not be used again, or the second one would be left over and show up as a RightOnly
             // event.
             return WithTraits(Nil(), Field{"A", Dword(1)}, Field{"A", Dword(1)});
         },
         {"Pair(A = dword 1, A = dword 1)", "Pair(A = dword 1, A = dword 1)"}},
        {"no traits", Walk::kTraits, [] { return Nil(); }, [] { return Dword(1); }, {}},
        {"arrays [1, 2, 3] and [1]",
         Walk::kArray,
         [] { return ArrayOf(Dword(1), Dword(2), Dword(3)); },
         [] { return ArrayOf(Dword(1)); },
         {"Pair(dword 1, dword 1)", "LeftOnly(dword 2)", "LeftOnly(dword 3)"}},
        {"arrays [1] and [1, 2, 3]",
         Walk::kArray,
         [] { return ArrayOf(Dword(1)); },
         [] { return ArrayOf(Dword(1), Dword(2), Dword(3)); },
         {"Pair(dword 1, dword 1)", "RightOnly(dword 2)", "RightOnly(dword 3)"}},
        {"arrays of one size",
         Walk::kArray,
         [] { return ArrayOf(Dword(1), Dword(2)); },
         [] { return ArrayOf(Dword(3), Dword(4)); },
         {"Pair(dword 1, dword 3)", "Pair(dword 2, dword 4)"}},
        {"empty arrays", Walk::kArray, [] { return ArrayOf(); }, [] { return ArrayOf(); }, {}},
    };
    for (const Case& c : kCases) {
        const UnitPtr left = c.left();
        const UnitPtr right = c.right();
        // The full walk comes first, since the stopped walks below are checked against heads of
        // the same list.
        EXPECT_EQ(RunWalk(c.walk, *left, *right, 0), c.events) << c.what;
        // A true answer at any call ends the walk there.
        for (size_t stop_at = 1; stop_at <= c.events.size(); ++stop_at) {
            // With three expected events the loop checks heads of length 1, 2 and 3. The loop
            // bound keeps the end iterator inside the list, and cases with no events skip the
            // loop.
            const Events head(c.events.begin(), c.events.begin() + stop_at);
            EXPECT_EQ(RunWalk(c.walk, *left, *right, stop_at), head)
                << c.what << ", stopped at call " << stop_at;
        }
    }
}

// An array that offers nothing at one index below its size.
class GappedArray final : public TestUnit, public Por::View::ArrayValue {
public:
    // The size may be at most 4, the length of `elements_`. A gap at or above the size leaves no
    // gap at all.
    GappedArray(uint64_t size, uint64_t gap) : size_(size), gap_(gap) {}
    uint64_t GetSize() const override { return size_; }
    // An index past the end and the gap look alike to the caller: the processor is simply not
    // called. The size still counts the gap, which is what makes such an array unusual.
    void ProcessElement(uint64_t index,
                        Por::ItemProcessor<const Por::View::Unit>& processor) const override {
        if (index < size_ && index != gap_) processor.Process(*elements_[index]);
    }
    void ForEach(Por::ItemProcessor<const Por::View::Unit>& processor) const override {
        // The gap is passed over and the loop goes on behind it; only a true answer from the
        // processor ends it early.
        for (uint64_t index = 0; index < size_; ++index)
            if (index != gap_ && processor.Process(*elements_[index])) return;
    }
    void Accept(Por::View::UnitReader& reader) const override {
        // The cast names the array view explicitly, so the reader is visited with an array and not
        // with another base of this class.
        reader.Visit(static_cast<const Por::View::ArrayValue&>(*this));
    }

private:
    uint64_t size_;
    uint64_t gap_;
    // Each element holds its own index as its value, so the text of an event shows which index it
    // came from.
    UnitPtr elements_[4] = {Dword(0), Dword(1), Dword(2), Dword(3)};
};

TEST(PorUnitWalksTest, AGapOnTheLeftEndsTheArrayWalkAndOneOnTheRightSkipsThePair) {
    // Offers dwords 0, 2 and 3 while reporting a size of 4.
    const GappedArray gapped(4, 1);
    const UnitPtr full = ArrayOf(Dword(0), Dword(1), Dword(2));
    RecordingWalker<const Por::View::Unit> left_gap(0);
    // Index 0 pairs. At index 1 the left side offers nothing and the walk ends, so neither the
    // right elements 1 and 2 nor the left ones behind the gap are reported.
    Por::Util::WalkArrayElements(gapped, AsArray(*full), left_gap);
    EXPECT_EQ(left_gap.events, (Events{"Pair(dword 0, dword 0)"}));

    RecordingWalker<const Por::View::Unit> right_gap(0);
    // With the sides swapped, index 1 is dropped without even a LeftOnly event for the left dword
    // 1. Index 2 pairs again, and index 3 lies beyond the three left elements, so it is
    // right-only.
    Por::Util::WalkArrayElements(AsArray(*full), gapped, right_gap);
    EXPECT_EQ(right_gap.events,
              (Events{"Pair(dword 0, dword 0)", "Pair(dword 2, dword 2)", "RightOnly(dword 3)"}));
}

}  // namespace
