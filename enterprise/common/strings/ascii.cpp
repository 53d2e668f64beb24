/*
 * Converts between narrow and UTF-16 text unit by unit, without decoding any encoding.
 */
#include "enterprise/common/strings/ascii.h"

#include <cstring>
#include <string>

namespace Common {

std::unique_ptr<char16_t[]> CopyAsciiToWide(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text);
    std::unique_ptr<char16_t[]> copy(new char16_t[n + 1]);
    // The cast stops sign extension, so byte 0xE9 becomes 0x00E9, not 0xFFE9; `i <= n` copies the
    // terminator too.
    for (size_t i = 0; i <= n; ++i) copy[i] = static_cast<unsigned char>(text[i]);
    return copy;
}

std::unique_ptr<char[]> UnicodeToAscii(const char16_t* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::char_traits<char16_t>::length(text);
    std::unique_ptr<char[]> copy(new char[n + 1]);
    // U+0141 becomes 0x41, for example.
    for (size_t i = 0; i <= n; ++i) copy[i] = static_cast<char>(text[i] & 0xFF);
    return copy;
}

}  // namespace Common
