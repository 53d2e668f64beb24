// Processor::DateFormatICU: the date format over ICU's date formats of the default locale.
#pragma once

#include <unicode/datefmt.h>

#include <memory>

#include "processor/date_format.h"

namespace Processor {

class DateFormatICU : public DateFormat {
public:
    enum Kind : int32_t { kDate = 0, kTime = 1, kDateTime = 2 };

    DateFormatICU(int32_t kind, int32_t style);
    // Takes a format made elsewhere; null stands for one that ICU could not make (Format then
    // writes nothing and Parse fails with `creationStatus`).
    DateFormatICU(int32_t kind, int32_t style, std::unique_ptr<icu::DateFormat> format,
                  UErrorCode creationStatus);

    int32_t Format(String& out, const UDate& date) const override;
    UErrorCode Parse(const String& text, UDate& date) const override;
    int32_t FormatToBuffer(UChar* dst, size_t capacity, const UDate& date) const override;
    UErrorCode ParseSeconds(const String& text, int64_t& seconds) const override;

    int32_t GetKind() const noexcept { return kind_; }
    int32_t GetStyle() const noexcept { return style_; }

private:
    std::unique_ptr<icu::DateFormat> format_;
    UErrorCode creation_status_;
    int32_t kind_;
    int32_t style_;
};

}  // namespace Processor
