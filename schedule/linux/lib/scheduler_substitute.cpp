/*
 * Expands star-delimited references by recursion, appending straight to the caller's output. With
 * X standing for "1**2", the text "a*X*b" becomes "a1*2b". Because nothing is rolled back, a
 * failure leaves the part already expanded in the output.
 */
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/scheduler_settings.h"
#include "schedule/linux/lib/scheduler_substitutions.h"

namespace {

constexpr int kMaxDepth = 255;

}  // namespace

uint32_t ExpandSubstitutes(const char16_t* text, std::u16string& output, int depth,
                           const SubstitutionMap& substitutions) {
    // Depth 255 still expands and 256 fails, which also ends a substitution that refers to itself.
    if (depth > kMaxDepth) return kSchedulerBadSubstitute;
    if (text == nullptr) return kSchedulerOk;
    const std::u16string whole = text;
    size_t at = 0;
    while (at < whole.size()) {
        const size_t star = whole.find(u'*', at);
        if (star == std::u16string::npos) {
            output.append(whole, at, std::u16string::npos);
            break;
        }
        output.append(whole, at, star - at);
        // Tested before looking for a name, so a reference is never empty: "***" gives one star
        // and then fails as unclosed.
        if (star + 1 < whole.size() && whole[star + 1] == u'*') {
            output += u'*';
            at = star + 2;
            continue;
        }
        const size_t closing = whole.find(u'*', star + 1);
        if (closing == std::u16string::npos) return kSchedulerBadSubstitute;
        const auto found = substitutions.find(whole.substr(star + 1, closing - star - 1));
        if (found == substitutions.end()) return kSchedulerBadSubstitute;
        if (const uint32_t result =
                ExpandSubstitutes(found->second.c_str(), output, depth + 1, substitutions);
            result != kSchedulerOk)
            return result;
        at = closing + 1;
    }
    return kSchedulerOk;
}

uint32_t GetSubstitute(const char16_t* text, std::u16string& output, int depth) {
    return ExpandSubstitutes(text, output, depth, GetSubstitutions());
}
