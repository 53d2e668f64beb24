/*
 * Gives errors a three-way order. CompareErrors recurses through the causes before it looks at
 * parameters, so codes are compared from the heads downwards and parameters from the last causes
 * back up. For each pair of records CompareRecordParameters walks the two name lists in step, and
 * CompareParameterValues settles each name they share.
 */
#include "enterprise/common/por/error_compare.h"

#include <cstring>
#include <string>

namespace Por::Util {

namespace {

// Reduces memcmp and strcmp results, of which only the sign is meaningful, to -1, 0 or 1.
int Sign(int value) { return (value > 0) - (value < 0); }

size_t WideLength(const char16_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// Compares the values of parameter `name`; 0 goes on to the next name.
int CompareParameterValues(const Common::ErrorInfo& left, const Common::ErrorInfo& right,
                           const char* name) {
    const char16_t* left_wide = left.ops->GetWideParameter(&left, name);
    const char16_t* right_wide = right.ops->GetWideParameter(&right, name);
    if (left_wide != nullptr || right_wide != nullptr) {
        // The record without a UTF-16 value sorts first, even if it has a narrow value or an
        // integer under the same name.
        if (left_wide == nullptr) return -1;
        if (right_wide == nullptr) return 1;
        const size_t left_length = WideLength(left_wide);
        const size_t right_length = WideLength(right_wide);
        // Length decides before content, so "ab" sorts before "z".
        if (left_length != right_length) return left_length > right_length ? -1 : 1;
        // This is byte order, not character order: on a little-endian machine U+0100 (bytes 00 01)
        // sorts before U+0001 (bytes 01 00). The lengths are equal here, so the NUL included in
        // the count never decides.
        return Sign(std::memcmp(left_wide, right_wide, (left_length + 1) * sizeof(char16_t)));
    }
    const char* left_narrow = left.ops->GetNarrowParameter(&left, name);
    const char* right_narrow = right.ops->GetNarrowParameter(&right, name);
    if (left_narrow != nullptr || right_narrow != nullptr) {
        if (left_narrow == nullptr) return -1;
        if (right_narrow == nullptr) return 1;
        return Sign(std::strcmp(left_narrow, right_narrow));
    }
    const auto left_integer = static_cast<int64_t>(left.ops->GetIntParameter(&left, name));
    // The values are compared as signed numbers with the greater first, so 5 sorts before -1.
    const auto right_integer = static_cast<int64_t>(right.ops->GetIntParameter(&right, name));
    if (left_integer == right_integer) return 0;
    return left_integer > right_integer ? -1 : 1;
}

const char* ParameterNames(const Common::ErrorInfo* record) {
    return record ? record->ops->GetParameterNames(record) : nullptr;
}

int CompareRecordParameters(const Common::ErrorInfo* left, const Common::ErrorInfo* right) {
    const char* left_names = ParameterNames(left);
    const char* right_names = ParameterNames(right);
    if (left_names == nullptr || right_names == nullptr) {
        // Two records without a name list are equal; if just one lacks it, that one sorts first.
        if (left_names == right_names) return 0;
        return left_names == nullptr ? -1 : 1;
    }
    for (;;) {
        const char* left_comma = std::strchr(left_names, ',');
        const char* right_comma = std::strchr(right_names, ',');
        // A name takes part only if a comma follows it. For "uri,$module" against
        // "uri,port,$module" the uri values are compared first; then the left list has no comma
        // left and sorts first.
        if (left_comma == nullptr || right_comma == nullptr) {
            if (left_comma == right_comma) return 0;
            return left_comma != nullptr ? 1 : -1;
        }
        const std::string left_name(left_names, left_comma);
        const std::string right_name(right_names, right_comma);
        // std::string compares its bytes as unsigned, a prefix first.
        const int by_name = Sign(left_name.compare(right_name));
        if (by_name != 0) return by_name;
        // The names are equal at this point, so the left one serves for both records.
        const int by_value = CompareParameterValues(*left, *right, left_name.c_str());
        if (by_value != 0) return by_value;
        left_names = left_comma + 1;
        right_names = right_comma + 1;
    }
}

}  // namespace

int CompareErrors(const Common::Error& left, const Common::Error& right) {
    const Common::ErrorInfo* left_head = left.GetHead();
    const Common::ErrorInfo* right_head = right.GetHead();
    const uint32_t left_code = left_head ? left_head->code : 0;
    const uint32_t right_code = right_head ? right_head->code : 0;
    if (left_code != right_code) return left_code < right_code ? -1 : 1;
    // Ends the recursion when both chains run out. Beyond this line the codes are equal and not 0,
    // so both heads exist and can be dereferenced.
    if (left_code == 0) return 0;
    // Each cause is held for the length of its comparison.
    const Common::Error left_cause(left_head->next);
    const Common::Error right_cause(right_head->next);
    const int by_cause = CompareErrors(left_cause, right_cause);
    if (by_cause != 0) return by_cause;
    return CompareRecordParameters(left_head, right_head);
}

// Looks at the head records alone; their codes and causes are ignored.
int CompareErrorParameters(const Common::Error& left, const Common::Error& right) {
    return CompareRecordParameters(left.GetHead(), right.GetHead());
}

}  // namespace Por::Util
