/*
 * Parses a whole text as one unsigned number in a single pass. In radix 10 the hexadecimal forms
 * are recognised in two ways: the suffix by looking at the end before the pass, the prefix when
 * its letter is reached. The result is stored only after every check has passed.
 */
#include "enterprise/common/strings/parse_number.h"

#include <string>

namespace Common {

namespace {

bool IsHexSuffix(char16_t c) { return c == u'h' || c == u'H'; }
bool IsHexPrefixLetter(char16_t c) { return c == u'x' || c == u'X'; }

// The value of a digit character, or -1.
int DigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    return -1;
}

// With radix 10, a last non-blank 'h' (not the first unit) makes the text hexadecimal.
unsigned EffectiveRadix(const char16_t* text, size_t length, uint8_t radix) {
    // In any other radix 'h' and 'x' have no special role and are judged as ordinary digits.
    if (radix != 10) return radix;
    // The suffix must be known before the first digit is read: "1Fh" needs radix 16 already at the
    // 'F'.
    size_t last = length;
    while (last > 0 && text[last - 1] == u' ') --last;
    return last > 1 && IsHexSuffix(text[last - 1]) ? 16 : 10;
}

}  // namespace

bool ParseNumber(uint64_t& value, const char16_t* text, uint8_t radix) {
    value = 0;
    if (text == nullptr) return false;
    const size_t length = std::char_traits<char16_t>::length(text);
    if (length == 0) return false;
    unsigned effective = EffectiveRadix(text, length, radix);
    size_t i = 0;
    while (text[i] == u' ') ++i;
    uint64_t result = 0;
    bool blank_seen = false;
    bool suffix_seen = false;
    bool prefix_seen = false;
    size_t digits = 0;  // since the last 'x'
    size_t all_digits = 0;
    for (; i < length; ++i) {
        const char16_t c = text[i];
        if (c == u' ') {
            blank_seen = true;
            continue;
        }
        // Leading blanks were skipped above, so a blank seen in this loop must be trailing. Any
        // other unit after it, or after the suffix, ends in failure, as in "1h2".
        if (blank_seen || suffix_seen || c <= 0x2F) return false;
        if (radix == 10 && IsHexSuffix(c) && !prefix_seen) {
            suffix_seen = true;
            continue;
        }
        // Only zeros may stand before the 'x'. After a prefix an 'h' is no longer a suffix but a
        // digit outside radix 16, so "0x1Fh" fails.
        if (radix == 10 && IsHexPrefixLetter(c) && all_digits > 0 && result == 0 && !prefix_seen) {
            prefix_seen = true;
            effective = 16;
            // Counting restarts so that "0x" with nothing behind it is rejected below.
            digits = 0;
            continue;
        }
        const int digit = DigitValue(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= effective) return false;
        if (__builtin_mul_overflow(result, effective, &result) ||
            __builtin_add_overflow(result, static_cast<unsigned>(digit), &result))
            return false;
        ++digits;
        ++all_digits;
    }
    if (digits == 0) return false;
    value = result;
    return true;
}

}  // namespace Common
