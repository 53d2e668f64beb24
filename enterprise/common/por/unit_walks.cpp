/*
 * Lines up the traits, elements or properties of two units and reports each pair or lone item to
 * the caller's walker, which decides what it means. The trait and property walks make two passes:
 * the left pass reports pairs and left-only items, and the right pass looks back into the left
 * side and reports only what has no counterpart there. ForEach returns nothing, so the left pass
 * keeps the walker's last answer in stopped_, and the right pass runs only if that is false.
 */
#include "enterprise/common/por/unit_walks.h"

#include <algorithm>

#include "enterprise/common/por/item_resolver.h"
#include "enterprise/common/por/unit_equality.h"

namespace Por::Util {

namespace {

using TraitProcessor = ItemProcessor<const View::Trait>;
using UnitProcessor = ItemProcessor<const View::Unit>;
using PropertyProcessor = ItemProcessor<const View::Property>;

// Finds the first trait whose value is UnitEqual to the given one.
class EqualTraitFinder : public TraitProcessor {
public:
    explicit EqualTraitFinder(const View::Unit& value) : value_(value) {}
    bool Process(const View::Trait& trait) override {
        // Goes on after a mismatch because several traits may share the name, and a later one may
        // hold the equal value.
        if (!UnitEqual(value_, trait.GetValue())) return false;
        found_ = &trait;
        return true;
    }
    const View::Trait* Found() const { return found_; }

private:
    const View::Unit& value_;
    const View::Trait* found_ = nullptr;
};

const View::Trait* FindEqualTrait(const View::Traits& traits, const View::Trait& trait) {
    EqualTraitFinder finder(trait.GetValue());
    traits.ForEach(trait.GetName(), finder);
    return finder.Found();
}

class LeftTraitsProcessor : public TraitProcessor {
public:
    LeftTraitsProcessor(const View::Traits& right, UnitTraitsWalker& walker)
        : right_(right), walker_(walker) {}
    bool Process(const View::Trait& left) override {
        // No partner is marked as used: with a=1 twice on the left and once on the right, both
        // left traits pair with the same right one and nothing is left over.
        const View::Trait* partner = FindEqualTrait(right_, left);
        stopped_ = partner ? walker_.ProcessPair(left, *partner) : walker_.ProcessLeftOnly(left);
        return stopped_;
    }
    bool Stopped() const { return stopped_; }

private:
    const View::Traits& right_;
    UnitTraitsWalker& walker_;
    bool stopped_ = false;
};

class RightTraitsProcessor : public TraitProcessor {
public:
    RightTraitsProcessor(const View::Traits& left, UnitTraitsWalker& walker)
        : left_(left), walker_(walker) {}
    bool Process(const View::Trait& right) override {
        // The left pass has already reported this trait in a pair, so the walk just moves on.
        if (FindEqualTrait(left_, right) != nullptr) return false;
        return walker_.ProcessRightOnly(right);
    }

private:
    const View::Traits& left_;
    UnitTraitsWalker& walker_;
};

const View::Unit* GetElement(const View::ArrayValue& array, uint64_t index) {
    Por::Detail::ItemResolver<const View::Unit> resolver;
    array.ProcessElement(index, resolver);
    return resolver.GetItem();
}

// Offers the elements from `from` to the end of `array` to `report` until it stops.
template <class Report>
void OfferOverflow(const View::ArrayValue& array, uint64_t from, uint64_t size, Report report) {
    for (uint64_t index = from; index < size; ++index) {
        const View::Unit* element = GetElement(array, index);
        // An index that offers nothing is skipped without a report, and the rest are still
        // offered.
        if (element != nullptr && report(*element)) return;
    }
}

class PairProcessor : public PropertyProcessor {
public:
    PairProcessor(const View::Property& left, CompositePropertyWalker& walker)
        : left_(left), walker_(walker) {}
    bool Process(const View::Property& right) override {
        // The result of ProcessProperty says whether the property exists, so the walker's answer
        // has to travel through stopped_ instead.
        stopped_ = walker_.ProcessPair(left_, right);
        return true;
    }
    bool Stopped() const { return stopped_; }

private:
    const View::Property& left_;
    CompositePropertyWalker& walker_;
    bool stopped_ = false;
};

class LeftPropertyProcessor : public PropertyProcessor {
public:
    LeftPropertyProcessor(const View::CompositeValue& right, CompositePropertyWalker& walker)
        : right_(right), walker_(walker) {}
    bool Process(const View::Property& left) override {
        PairProcessor pair(left, walker_);
        // Exactly one callback is made for each left property: ProcessPair from within the lookup
        // if the name exists on the right, ProcessLeftOnly if it does not.
        stopped_ = right_.ProcessProperty(left.GetName(), pair) ? pair.Stopped()
                                                                : walker_.ProcessLeftOnly(left);
        return stopped_;
    }
    bool Stopped() const { return stopped_; }

private:
    const View::CompositeValue& right_;
    CompositePropertyWalker& walker_;
    bool stopped_ = false;
};

// Stops at once: only whether a property exists is asked.
class StubProcessor : public PropertyProcessor {
public:
    bool Process(const View::Property&) override { return true; }
};

class RightOverflowProcessor : public PropertyProcessor {
public:
    RightOverflowProcessor(const View::CompositeValue& left, CompositePropertyWalker& walker)
        : left_(left), walker_(walker) {}
    bool Process(const View::Property& right) override {
        StubProcessor stub;
        // Existence is enough, since the left pass has paired properties of the same name whatever
        // their values.
        if (left_.ProcessProperty(right.GetName(), stub)) return false;
        return walker_.ProcessRightOnly(right);
    }

private:
    const View::CompositeValue& left_;
    CompositePropertyWalker& walker_;
};

}  // namespace

// With a=1 and a=2 on the left and a=2 and a=3 on the right, the walker gets a=1 as left-only, a=2
// as a pair and a=3 as right-only.
void WalkUnitTraits(const View::Unit& left, const View::Unit& right, UnitTraitsWalker& walker) {
    const View::Traits& left_traits = left.GetTraits();
    const View::Traits& right_traits = right.GetTraits();
    LeftTraitsProcessor left_pass(right_traits, walker);
    left_traits.ForEach(left_pass);
    if (left_pass.Stopped()) return;
    RightTraitsProcessor right_pass(left_traits, walker);
    right_traits.ForEach(right_pass);
}

void WalkArrayElements(const View::ArrayValue& left, const View::ArrayValue& right,
                       ArrayElementsWalker& walker) {
    const uint64_t left_size = left.GetSize();
    const uint64_t right_size = right.GetSize();
    const uint64_t common = std::min(left_size, right_size);
    for (uint64_t index = 0; index < common; ++index) {
        const View::Unit* left_element = GetElement(left, index);
        // Gives up the whole walk, including the overflow below, whereas a missing right element
        // only loses its own pair.
        if (left_element == nullptr) return;
        const View::Unit* right_element = GetElement(right, index);
        if (right_element != nullptr && walker.ProcessPair(*left_element, *right_element)) return;
    }
    // With 2 left and 4 right elements, indices 0 and 1 are paired and 2 and 3 are right-only.
    // Equal sizes take the else branch, where the range is empty.
    if (right_size < left_size) {
        OfferOverflow(left, common, left_size,
                      [&](const View::Unit& element) { return walker.ProcessLeftOnly(element); });
    } else {
        OfferOverflow(right, left_size, right_size,
                      [&](const View::Unit& element) { return walker.ProcessRightOnly(element); });
    }
}

// With properties a and b on the left and b and c on the right, the order of calls is left-only a,
// pair b, right-only c.
void WalkCompositeProperties(const View::CompositeValue& left, const View::CompositeValue& right,
                             CompositePropertyWalker& walker) {
    LeftPropertyProcessor left_pass(right, walker);
    left.ForEach(left_pass);
    if (left_pass.Stopped()) return;
    RightOverflowProcessor right_pass(left, walker);
    right.ForEach(right_pass);
}

}  // namespace Por::Util
