// The "if" element of the install description's package lists: a condition on the version of
// the running kernel or of the C library.
#pragma once

#include <vector>

namespace Common {
class XmlTag;
}

// The elements whose children stand in the package list in place of the "if" element
// `condition`: the element itself when its condition holds, else its "else" children in
// document order (none without one). Throws InternalError for an unknown component or a bad
// condition.
std::vector<const Common::XmlTag*> ChooseIfBranches(const Common::XmlTag& condition);
