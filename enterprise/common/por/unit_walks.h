// The three walks that pair up the traits, the array elements and the properties of two units,
// for equality and order to decide what a pair means. A true result of a callback stops the
// walk.
#pragma once

#include "core/common/noncopyable.h"
#include "enterprise/common/por/view.h"

namespace Por::Util {

template <class Item>
class PairWalker : private Common::NonCopyable {
public:
    virtual ~PairWalker() = default;
    virtual bool ProcessPair(Item& left, Item& right) = 0;
    virtual bool ProcessLeftOnly(Item& left) = 0;
    virtual bool ProcessRightOnly(Item& right) = 0;
};

using UnitTraitsWalker = PairWalker<const View::Trait>;
using ArrayElementsWalker = PairWalker<const View::Unit>;
using CompositePropertyWalker = PairWalker<const View::Property>;

// Pairs each left trait with the first right trait of its name whose value is UnitEqual to its
// own, in the left unit's order, then reports the right traits that nobody paired. A left trait
// whose name is on the right with another value is left-only, and that right trait right-only.
void WalkUnitTraits(const View::Unit& left, const View::Unit& right, UnitTraitsWalker& walker);

// Pairs the elements of equal index up to the shorter size, then reports the rest of the longer
// array. A left array that offers nothing below its size ends the walk; a right array that
// offers nothing skips that pair.
void WalkArrayElements(const View::ArrayValue& left, const View::ArrayValue& right,
                       ArrayElementsWalker& walker);

// Pairs each left property, in the left composite's order, with the right property that the
// right composite offers for its name, then reports the right properties whose names the left
// lacks. Values play no part in the pairing.
void WalkCompositeProperties(const View::CompositeValue& left, const View::CompositeValue& right,
                             CompositePropertyWalker& walker);

}  // namespace Por::Util
