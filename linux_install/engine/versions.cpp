/*
 * Turns dotted version texts into lists of numbers and tests a relation between two of them.
 * ConditionCode gives the code that CompareVersions takes; CompareVersions parses both texts with
 * ParseVersion and lets the first differing number decide.
 */
#include "linux_install/engine/versions.h"

#include <climits>
#include <cstdlib>

int32_t ConditionCode(const std::string& condition) {
    // The order must follow VersionCondition, since the code is the index plus one: "eq" at index
    // 2 gives 3.
    static const char* const kConditions[] = {"l", "le", "eq", "be", "b"};
    for (int32_t i = 0; i < 5; ++i) {
        if (condition == kConditions[i]) return i + 1;
    }
    return kConditionUnknown;
}

std::vector<int32_t> ParseVersion(const std::string& text) {
    std::vector<int32_t> numbers;
    size_t start = 0;
    // Start may equal the size, after a trailing dot or for an empty text; that last piece is
    // empty and skipped. "1..2" gives 1, 2.
    while (start <= text.size()) {
        size_t end = text.find('.', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const std::string piece = text.substr(start, end - start);
            // A number too large for 32 bits saturates instead of wrapping.
            const long long value = strtoll(piece.c_str(), nullptr, 10);
            numbers.push_back(value > INT_MAX   ? INT_MAX
                              : value < INT_MIN ? INT_MIN
                                                : static_cast<int32_t>(value));
        }
        start = end + 1;
    }
    return numbers;
}

bool CompareVersions(int32_t code, const std::string& left, const std::string& right) {
    std::vector<int32_t> a = ParseVersion(left);
    std::vector<int32_t> b = ParseVersion(right);
    // Padding with 0 would make 2.6 equal to 2.6.0; -1 keeps the shorter one lower.
    if (a.size() < b.size()) a.resize(b.size(), -1);
    if (b.size() < a.size()) b.resize(a.size(), -1);
    const bool equal_holds =
        code == kConditionLessOrEqual || code == kConditionEqual || code == kConditionBiggerOrEqual;
    // For "2.10" and "2.9" the second numbers decide: 10 > 9, so "b" holds and "le" does not.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        switch (code) {
            case kConditionLess:
            case kConditionLessOrEqual:
                return a[i] < b[i];
            case kConditionBiggerOrEqual:
            case kConditionBigger:
                return a[i] > b[i];
            case kConditionEqual:
                return false;
            default:
                break;  // other codes never decide on a difference
        }
    }
    // Reached when no difference decided; an unknown code therefore gives false even for equal
    // versions.
    return equal_holds;
}
