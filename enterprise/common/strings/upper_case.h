// Upper-casing of UTF-16 text through ICU.
#pragma once

#include <string>

namespace Common {

// Upper-cases the whole string with ICU's root locale, so that registry key names compare the
// same under every user locale (a Turkish default locale would map "i" to a dotted capital).
// The length may change. False, with the string unchanged, when ICU fails.
bool ToUpperCase(std::u16string& text);

}  // namespace Common
