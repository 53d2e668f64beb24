// Recognising the text form of a GUID in names the code under test made.
#pragma once

#include <cctype>
#include <string>

namespace test_support {

// XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX with upper-case hexadecimal digits.
inline bool IsGuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !(isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

}  // namespace test_support
