// Lookup in a map stored as units.
#pragma once

#include "enterprise/common/por/view.h"

namespace Por::Util {

// A map is a composite keyed by property name, or an array of composites holding a string key
// "first" and the value "second". Gives the value for `key`, or null: for a missing key, for an
// array element whose key matches but which has no "second" (it ends the search), and for a
// unit of any other kind. A "first" that is no string is the empty key.
const View::Unit* FindMapElement(const View::Unit& unit, const Name& key);

}  // namespace Por::Util
