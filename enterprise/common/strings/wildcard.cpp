/*
 * Matches text against a wildcard pattern in one loop, without recursion.
 */
#include "enterprise/common/strings/wildcard.h"

namespace Common {

bool MatchWildcard(const std::u16string& text, const std::u16string& pattern, char16_t many,
                   char16_t one) {
    if (pattern.empty()) return true;
    size_t p = 0;
    size_t t = 0;
    // Greedy with one backtrack point: the last many-wildcard and the text position taken there.
    size_t star = std::u16string::npos;
    size_t star_text = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == many) {
            star = p++;
            star_text = t;
        } else if (p < pattern.size() && (pattern[p] == one || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::u16string::npos) {
            // Lets the last many-wildcard take one more unit and retries behind it. With '*' as
            // many, "aab" against "*ab" fails at the second 'a', then matches from there.
            p = star + 1;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == many) ++p;
    // Pattern units left over here found no text to match.
    return p == pattern.size();
}

}  // namespace Common
