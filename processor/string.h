// Processor::String: the text-processing library's UTF-16 string. It is an ICU UnicodeString
// and adds no state of its own, so the core can hand one out without linking that library.
#pragma once

#include <unicode/unistr.h>

namespace Processor {

class String : public icu::UnicodeString {
public:
    using icu::UnicodeString::UnicodeString;

    String() = default;
    // A zero-terminated UTF-16 text; null gives an empty string.
    explicit String(const char16_t* text) : icu::UnicodeString(text ? text : u"") {}
    String(const icu::UnicodeString& other) : icu::UnicodeString(other) {}
};

}  // namespace Processor
