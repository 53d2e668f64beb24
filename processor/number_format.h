// Processor::NumberFormat: writes variant numbers as text and reads numbers from text. The
// library's own implementation writes plain integers in radix 10 or 16 without allocating;
// the ICU one follows the locale (grouping, decimal separator, patterns).
#pragma once

#include <unicode/umachine.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "processor/string.h"
#include "processor/variant.h"

namespace Processor {

class NumberFormat {
public:
    // Replaces the content of `out` with the formatted value; returns the new length.
    virtual int32_t Format(String& out, const Variant& value, int32_t minDigits) const = 0;
    // The number at the start of `text`; the count of characters taken goes to `parsedLength`
    // when it is not null (a count short of the text's length means the rest is no number).
    virtual double Parse(const String& text, int32_t* parsedLength) const = 0;
    virtual void SetMaxFractionDigits(int32_t count) = 0;
    virtual ~NumberFormat() = default;
    // Formats into at most `capacity` units of `dst` (no terminating zero is promised); returns
    // the length (see each implementation for a text longer than the capacity).
    virtual int32_t FormatToBuffer(UChar* dst, size_t capacity, const Variant& value,
                                   int32_t minDigits) const = 0;
};

// Kinds of CreateNumberFormat.
enum NumberFormatKind : int32_t {
    kLocaleNumberFormat = 0,   // ICU's number format of the default locale
    kHexNumberFormat = 1,      // radix 16
    kDecimalNumberFormat = 2,  // radix 10, also every other kind
};

std::unique_ptr<NumberFormat> CreateNumberFormat(int32_t kind);
// An ICU decimal format of the default locale's symbols built from an ICU pattern; a pattern
// ICU refuses gives a format that writes and reads nothing.
std::unique_ptr<NumberFormat> CreateNumberFormatFromPattern(const String& pattern);

}  // namespace Processor
