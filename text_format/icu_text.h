// Moves between the library's strings and ICU's.
#pragma once

#include <unicode/unistr.h>

#include <string>

namespace TextFormat {

// A read-only alias of `text`: valid while `text` is neither changed nor destroyed.
inline icu::UnicodeString IcuText(const std::u16string& text) {
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

inline std::u16string ToU16String(const icu::UnicodeString& text) {
    if (text.isBogus()) return {};
    return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

}  // namespace TextFormat
