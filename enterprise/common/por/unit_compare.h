// The three-way order of units: values first, then traits. Every comparison answers exactly
// -1 (left first), 0 or 1.
//
// Different kinds order by their kind index, whatever the values (every sdword before every
// qword); a unit whose Accept visits nothing sorts after every kind, and two such units
// compare 0. Within a kind: numbers in the kind's own arithmetic; a double NaN against
// anything, either way round, gives 1; strings by 16-bit unit and blobs by byte, a prefix
// first; GUIDs field by field (the order of their text form); errors by CompareErrors; arrays
// with fewer elements first, else by the first differing pair; composites and traits as told at
// CompareComposites and CompareTraits.
//
// This order is no strict weak order: NaN answers 1 both ways round; the rules for unmatched
// property and trait names are not transitive (all dwords: {b: 1} before {a: 1, b: 1}, that
// before {a: 2, c: 1}, yet {b: 1} after {a: 2, c: 1}); and the left composite's order of
// properties decides between differing pairs ({a: 1, b: 2} and {b: 1, a: 2} each sort first as
// the left one). Never sort, or search a sorted range, with CompareUnits or UnitLess: the
// results of the standard algorithms are undefined with such an order.
//
// Nothing is allocated outside the comparison of error values and the two property names that
// CompareComposites keeps.
#pragma once

#include "enterprise/common/por/view.h"

namespace Por::Util {

// The kind order, then the kind's own rule, for the values alone.
int CompareValues(const View::Unit& left, const View::Unit& right);

// 0 for the same object; else CompareValues, and when that is 0, CompareTraits.
int CompareUnits(const View::Unit& left, const View::Unit& right);

// Not the same object, and CompareUnits gives -1.
bool UnitLess(const View::Unit& left, const View::Unit& right);

// Pairs of equally named traits with UnitEqual values compare their values. A unit with an
// unmatched trait where the other has none sorts last; when both have one, the first unmatched
// trait of each side (the least of a run of one name) decides by name, then by value.
int CompareTraits(const View::Unit& left, const View::Unit& right);

// Fewer elements first; else the first differing pair of elements.
int CompareArrays(const View::ArrayValue& left, const View::ArrayValue& right);

// A composite with a property the other lacks sorts last, unless the other has one too: then
// the first such name of each side decides by its text. Otherwise the first differing pair of
// equally named properties, in the left composite's order. A property named by the empty text
// never counts as unmatched.
int CompareComposites(const View::CompositeValue& left, const View::CompositeValue& right);

}  // namespace Por::Util
