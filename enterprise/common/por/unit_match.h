// Matching units against patterns.
//
// A pattern is a unit. A nil pattern without traits matches every source. Otherwise the source
// must be of the pattern's kind, and every trait of the pattern must hold: the trait's name
// names a match operation ("Greater", "Like", ...) and its value is the operand. A pattern
// without traits that is no composite must equal the source's value. A composite pattern also
// needs every one of its properties to match the source's property of the same name.
#pragma once

#include "enterprise/common/por/view.h"

namespace Por::Util {

// Throws Por::ModuleError for a trait name that names no operation and for operands of the
// wrong shape ("Between", "Like", "DirectRelative", "HasIntersection").
bool MatchUnit(const View::Unit& source, const View::Unit& pattern);

}  // namespace Por::Util
