/*
 * Converts between unsigned integers and digits with no help from ICU. Writing fills a small stack
 * array from its end, then copies the digits behind any padding zeros into the caller's buffer;
 * Format does the same on the string's own buffer. Parsing is a single scan that counts in 64 bits
 * and moves to a double once those overflow.
 */
#include "processor/number_format_hex.h"

#include <algorithm>
#include <limits>

#include "core/common/safe_assert.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/number_format_hex";
constexpr size_t kFormatCapacity = 33;
// The longest digit string of a 64-bit value (radix 10).
constexpr size_t kMaxDigits = 20;

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of `value`, written backwards from `end`; returns where they start.
UChar* WriteDecimal(UChar* end, uint64_t value) noexcept {
    // Two digits per division: 1234 first writes "34", leaving 12, which the code after the loop
    // writes in front.
    while (value >= 100) {
        const char* pair = kDigitPairs + 2 * (value % 100);
        value /= 100;
        *--end = static_cast<UChar>(pair[1]);
        *--end = static_cast<UChar>(pair[0]);
    }
    // The rest is 0 to 99. The one-digit branch also serves the value 0, which gives "0".
    if (value >= 10) {
        const char* pair = kDigitPairs + 2 * value;
        *--end = static_cast<UChar>(pair[1]);
        *--end = static_cast<UChar>(pair[0]);
    } else {
        *--end = static_cast<UChar>('0' + value);
    }
    return end;
}

UChar* WriteHex(UChar* end, uint64_t value) noexcept {
    // The body runs before the test so that 0 still gives one digit. A 64-bit value takes at most
    // 16 digits, within the array sized for radix 10.
    do {
        *--end = static_cast<UChar>(kHexDigits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return end;
}

// The value of a digit character: "0"-"9", then the letters of either case from 10 on; -1 for
// anything else.
int32_t DigitValue(UChar c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

}  // namespace

int32_t NumberFormatHEX::FormatToBuffer(UChar* dst, size_t capacity, const Variant& value,
                                        int32_t minDigits) const {
    uint64_t number = 0;
    switch (value.GetTag()) {
        case Variant::TLong:
        case Variant::TULong:
            // The mask drops any sign extension: a TLong of -1 gives FFFFFFFF in radix 16, not
            // sixteen F digits.
            number = value.GetUInt64() & 0xFFFFFFFFu;
            break;
        case Variant::TLong64:
        case Variant::TULong64:
            number = value.GetUInt64();
            break;
        default:
            Common::SafeAssert("false", kSourceFile, 61);
            return 0;
    }
    UChar digits[kMaxDigits];
    UChar* const end = digits + kMaxDigits;
    const UChar* first = radix_ == 16 ? WriteHex(end, number) : WriteDecimal(end, number);
    size_t count = static_cast<size_t>(end - first);
    // Moving the start forward keeps the low digits: 1234 with a capacity of 2 gives "34".
    if (count > capacity) {
        first = end - capacity;
        count = capacity;
    }
    size_t zeros = 0;
    // The sign is tested before the cast, since a negative count would turn into a huge size. With
    // 2 digits, minDigits 5 and capacity 4, min(3, 2) leaves 2 zeros.
    if (minDigits > 0 && static_cast<size_t>(minDigits) > count)
        zeros = std::min(static_cast<size_t>(minDigits) - count, capacity - count);
    std::fill(dst, dst + zeros, static_cast<UChar>('0'));
    std::copy(first, static_cast<const UChar*>(end), dst + zeros);
    return static_cast<int32_t>(zeros + count);
}

int32_t NumberFormatHEX::Format(String& out, const Variant& value, int32_t minDigits) const {
    out.remove();  // a bogus string cannot be opened
    UChar* buffer = out.getBuffer(static_cast<int32_t>(kFormatCapacity));
    if (buffer == nullptr) return 0;
    const int32_t length = FormatToBuffer(buffer, kFormatCapacity, value, minDigits);
    // Closes the buffer that getBuffer opened; the string is not usable before this. A refused tag
    // gives length 0 and so an empty string.
    out.releaseBuffer(length);
    return length;
}

double NumberFormatHEX::Parse(const String& text, int32_t* parsedLength) const {
    // ICU returns null here for a bogus string, which is then read as empty text.
    const UChar* units = text.getBuffer();
    const int32_t length = units != nullptr ? text.length() : 0;
    uint64_t radix = static_cast<uint64_t>(radix_);
    bool negative = false;
    bool sign_seen = false;
    bool digit_seen = false;
    bool leading_zero = false;
    bool prefix = false;
    uint64_t exact = 0;
    // Once the value leaves 64 bits it goes on as a double.
    bool large = false;
    double approximate = 0.0;
    int32_t taken = 0;
    for (; taken < length; ++taken) {
        const UChar c = units[taken];
        if ((c == '+' || c == '-') && !sign_seen && !digit_seen) {
            sign_seen = true;
            negative = c == '-';
            continue;
        }
        // Tested before the digit check, which would end the scan at "x" in either radix. "0x1F"
        // takes all 4 characters and gives 31; "12x" stops after 2, as its first digit is not 0.
        if ((c == 'x' || c == 'X') && !prefix && digit_seen && leading_zero) {
            prefix = true;
            radix = 16;
            continue;
        }
        const int32_t digit = DigitValue(c);
        if (digit < 0 || static_cast<uint64_t>(digit) >= radix) break;
        if (!digit_seen) {
            digit_seen = true;
            leading_zero = digit == 0;
        }
        const uint64_t d = static_cast<uint64_t>(digit);
        // Asks whether exact * radix + d would pass the 64-bit maximum without computing it. In
        // radix 10, 1844674407370955161 followed by 5 still fits exactly; followed by 6 it goes on
        // as a double.
        if (!large && exact > (std::numeric_limits<uint64_t>::max() - d) / radix) {
            large = true;
            approximate = static_cast<double>(exact);
        }
        if (large) {
            approximate = approximate * static_cast<double>(radix) + static_cast<double>(d);
        } else {
            exact = exact * radix + d;
        }
    }
    // A count of 0 means nothing was read, but a lone sign counts as 1 with the value 0.
    if (parsedLength != nullptr) *parsedLength = taken;
    const double magnitude = large ? approximate : static_cast<double>(exact);
    return negative ? -magnitude : magnitude;
}

}  // namespace Processor
