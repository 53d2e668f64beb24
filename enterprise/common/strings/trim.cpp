/*
 * Strips white space from the ends of narrow strings, in place or on a copy.
 */
#include "enterprise/common/strings/trim.h"

#include <cctype>

namespace Common {

namespace {

bool IsWhiteSpace(char c) {
    // A plain char may be negative, which isspace does not accept.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && std::isspace(byte);
}

}  // namespace

std::string& TrimRight(std::string& text) {
    size_t end = text.size();
    while (end > 0 && IsWhiteSpace(text[end - 1])) --end;
    text.erase(end);
    return text;
}

std::string& TrimLeft(std::string& text) {
    size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start])) ++start;
    text.erase(0, start);
    return text;
}

std::string TrimString(const char* text, size_t length) {
    std::string result(text, length);
    // Trimming the right end first leaves fewer bytes to move when the left end is erased.
    TrimRight(result);
    TrimLeft(result);
    return result;
}

}  // namespace Common
