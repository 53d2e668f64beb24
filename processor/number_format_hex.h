// Processor::NumberFormatHEX: plain unsigned integers in radix 10 or 16, written into the
// caller's buffer without allocating (time spans, error codes, 64-bit integers).
#pragma once

#include "processor/number_format.h"

namespace Processor {

class NumberFormatHEX : public NumberFormat {
public:
    // 16 for hexadecimal; any other radix is 10.
    explicit NumberFormatHEX(int32_t radix) noexcept : radix_(radix == 16 ? 16 : 10) {}

    // The format of FormatToBuffer, in a buffer of 33 units.
    int32_t Format(String& out, const Variant& value, int32_t minDigits) const override;
    // A sign before the first digit, digits ("0"-"9", then letters for 10 and up) below the
    // radix, and after a leading "0" one "x" that switches to radix 16. The scan ends before
    // the first other character. A value beyond 64 bits is given as the nearest double.
    double Parse(const String& text, int32_t* parsedLength) const override;
    // Integers have no fraction digits.
    void SetMaxFractionDigits(int32_t) override {}
    // TLong and TULong as their low 32 bits, TLong64 and TULong64 as 64 bits, always unsigned
    // (a negative value shows its two's complement). Upper-case digits; zeros in front up to
    // `minDigits` while there is room. When the digits do not fit, the least significant ones
    // are written. Another tag is an assertion and writes nothing.
    int32_t FormatToBuffer(UChar* dst, size_t capacity, const Variant& value,
                           int32_t minDigits) const override;

    int32_t GetRadix() const noexcept { return radix_; }

private:
    int32_t radix_;
};

}  // namespace Processor
