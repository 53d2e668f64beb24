// Equality of units in two strengths: of their values alone, and of values and traits.
//
// Values of different kinds are never equal (no kind is converted to another). Deep values
// compare their elements and property values with UnitEqual, so traits further down always
// count. A unit whose Accept visits nothing is value-equal to nothing, not even to itself.
// Nothing is allocated outside the comparison of error values.
#pragma once

#include "enterprise/common/por/view.h"

namespace Por::Util {

// Same kind and equal values by the kind's rule: IEEE equality for doubles (a NaN equals
// nothing, +0.0 equals -0.0); the same units or bytes in order for strings and blobs; all 16
// bytes for GUIDs; CompareErrors of 0 for errors; ArraysEqual and CompositesEqual.
bool UnitValueEqual(const View::Unit& left, const View::Unit& right);

// The same object, or TraitsEqual and UnitValueEqual.
bool UnitEqual(const View::Unit& left, const View::Unit& right);

// Every trait of `a` has, in `b`, a trait of the same name with a UnitEqual value.
bool TraitsIncluded(const View::Unit& a, const View::Unit& b);
// TraitsIncluded both ways.
bool TraitsEqual(const View::Unit& a, const View::Unit& b);

// The same size and pairwise UnitEqual elements.
bool ArraysEqual(const View::ArrayValue& left, const View::ArrayValue& right);
// The same property names, with UnitEqual values; the order of the properties does not count.
bool CompositesEqual(const View::CompositeValue& left, const View::CompositeValue& right);

}  // namespace Por::Util
