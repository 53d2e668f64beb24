// LIKE-style matching of UTF-16 text against a pattern.
#pragma once

#include <string>

namespace Common {

// `many` matches any run of units (also none), `one` any single unit, every other unit only
// itself (exact 16-bit comparison). The whole text must match; an empty pattern matches all.
bool MatchWildcard(const std::u16string& text, const std::u16string& pattern, char16_t many,
                   char16_t one);

}  // namespace Common
