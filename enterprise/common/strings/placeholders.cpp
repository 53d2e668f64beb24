/*
 * Replaces numbered placeholders in a copy of the pattern, from left to right. Both public
 * functions run the same template, once for narrow and once for UTF-16 strings.
 */
#include "enterprise/common/strings/placeholders.h"

#include "enterprise/common/strings/decimal.h"

namespace Common {

namespace {

template <typename Unit>
bool IsDigit(Unit c) {
    return c >= '0' && c <= '9';
}

template <typename String>
String Format(const String& pattern, const std::vector<String>& arguments) {
    String result = pattern;
    size_t search = 0;
    for (;;) {
        const size_t open = result.find('{', search);
        if (open == String::npos) break;
        size_t end = open + 1;
        while (end < result.size() && IsDigit(result[end])) ++end;
        // A brace without digits is plain text. The search goes on one unit later, so "{{0}" still
        // has its inner placeholder replaced.
        if (end == open + 1) {
            search = open + 1;
            continue;
        }
        // Only digits follow the brace, so no later placeholder can exist.
        if (end == result.size()) break;
        if (result[end] != '}') {
            // Resumes at the unit that ended the digits, since it may itself open a placeholder,
            // as in "{1{0}".
            search = end;
            continue;
        }
        // The digits are ASCII, so narrowing each unit keeps them.
        const std::string digits(result.begin() + open + 1, result.begin() + end);
        // Read as 64 bits: a huge index must not wrap around onto an existing argument.
        uint64_t index = 0;
        DecimalRangeToUInt64(digits.data(), digits.size(), index);
        if (index >= arguments.size()) break;
        const String& argument = arguments[index];
        result.replace(open, end + 1 - open, argument);
        // Skips the inserted text: "{0}-{1}" with "a{1}" and "b" gives "a{1}-b".
        search = open + argument.size();
    }
    return result;
}

}  // namespace

std::string FormatPlaceholders(const std::string& pattern,
                               const std::vector<std::string>& arguments) {
    return Format(pattern, arguments);
}

std::u16string FormatPlaceholdersW(const std::u16string& pattern,
                                   const std::vector<std::u16string>& arguments) {
    return Format(pattern, arguments);
}

}  // namespace Common
