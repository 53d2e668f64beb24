// Dotted version texts and the comparisons of the install description's conditions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Condition codes of an "if" element, by its "condition" text.
enum VersionCondition : int32_t {
    kConditionUnknown = 0,
    kConditionLess = 1,           // "l"
    kConditionLessOrEqual = 2,    // "le"
    kConditionEqual = 3,          // "eq"
    kConditionBiggerOrEqual = 4,  // "be"
    kConditionBigger = 5,         // "b"
};

// The code of a condition text (exact, case-sensitive); kConditionUnknown for any other text.
int32_t ConditionCode(const std::string& condition);

// The numbers of a version text: the pieces between dots (empty pieces skipped), each read as
// its leading decimal digits with an optional sign, 0 when it starts otherwise, clamped to 32
// bits. "2.6.32-754.el6.x86_64" gives 2, 6, 32, 0, 0.
std::vector<int32_t> ParseVersion(const std::string& text);

// Whether `left` and `right` stand in the relation `code`. The shorter list is padded with -1,
// so 2.6 is less than 2.6.0; two empty lists are equal.
bool CompareVersions(int32_t code, const std::string& left, const std::string& right);
