/*
 * Turns a text into one shell word, left bare where no character needs quoting.
 */
#include "core/linex/shell_quote.h"

#include <cstring>

namespace LinuxEx {

namespace {

bool IsPlainWordCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero, hence the separate test for it.
    return c != '\0' && strchr("/._+,:@%=-", c) != nullptr;
}

}  // namespace

std::string ShellQuote(const std::string& text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (const char c : text) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and opens them again: it's becomes
            // 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string ShellQuoteIfNeeded(const std::string& text) {
    // Without quotes an empty argument would vanish from the command line.
    if (text.empty()) return ShellQuote(text);
    for (const char c : text) {
        if (!IsPlainWordCharacter(c)) return ShellQuote(text);
    }
    return text;
}

}  // namespace LinuxEx
