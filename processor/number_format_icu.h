// Processor::NumberFormatICU: the number format over an ICU number format.
#pragma once

#include <unicode/numfmt.h>

#include <memory>

#include "processor/number_format.h"

namespace Processor {

class NumberFormatICU : public NumberFormat {
public:
    // Null stands for a format that ICU could not make: it then writes and reads nothing.
    explicit NumberFormatICU(std::unique_ptr<icu::NumberFormat> format) noexcept;

    // TLong64 and TULong64 as plain radix-10 digits with `minDigits`; TDouble, TLong and TULong
    // by ICU (`minDigits` unused); TDate and TString give empty text, other tags an assertion.
    int32_t Format(String& out, const Variant& value, int32_t minDigits) const override;
    double Parse(const String& text, int32_t* parsedLength) const override;
    void SetMaxFractionDigits(int32_t count) override;
    // Copies the text only when it fits; returns its full length in any case.
    int32_t FormatToBuffer(UChar* dst, size_t capacity, const Variant& value,
                           int32_t minDigits) const override;

private:
    // The TDate and TString values, which ICU formats through a Formattable.
    int32_t FormatFormattable(String& out, const icu::Formattable& number,
                              icu::FieldPosition& position) const;

    std::unique_ptr<icu::NumberFormat> format_;
};

}  // namespace Processor
