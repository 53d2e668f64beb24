#include "text_format/option_readers.h"

#include <cstdint>
#include <string>

#include "enterprise/common/strings/parse_number.h"

namespace TextFormat {

namespace {

// The magnitude after an optional leading "-", at most `limit`.
bool ReadSigned(const std::u16string& text, uint64_t limit, bool& negative, uint64_t& magnitude) {
    negative = !text.empty() && text[0] == u'-';
    return ReadUnsigned(negative ? text.substr(1) : text, magnitude) && magnitude <= limit;
}

}  // namespace

std::u16string TrimBlanks(const std::u16string& text) {
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos) return {};
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

bool ReadUnsigned(const std::u16string& text, uint64_t& value) {
    // Most options are a few decimal digits alone: read at once, as the parser would read them.
    if (!text.empty() && text.size() <= 18) {
        uint64_t number = 0;
        size_t i = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            number = number * 10 + (text[i] - u'0');
        if (i == text.size()) {
            value = number;
            return true;
        }
    }
    // The parser stops at a zero unit; one inside the option is no part of a number.
    if (text.find(u'\0') != std::u16string::npos) return false;
    return Common::ParseNumber(value, text.c_str(), 10);
}

bool ReadSigned32(const std::u16string& text, int32_t& value) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadSigned(text, INT32_MAX, negative, magnitude)) return false;
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : magnitude);
    return true;
}

bool ReadSigned64(const std::u16string& text, int64_t& value) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ReadSigned(text, INT64_MAX, negative, magnitude)) return false;
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace TextFormat
