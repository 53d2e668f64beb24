// Common::TimeFormatIcu: the TimeFormat over ICU's date formats of the default locale.
#pragma once

#include <unicode/datefmt.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/noncopyable.h"
#include "core/common/time/time_format.h"

namespace Common {

class TimeFormatIcu : public TimeFormat, private NonCopyable {
public:
    TimeFormatIcu(int32_t style, int32_t kind);
    // Takes a format made elsewhere; null stands for one that ICU could not make.
    explicit TimeFormatIcu(std::unique_ptr<icu::DateFormat> format);

    uint32_t Format(const DateTime& value, std::u16string& text) const override;
    int32_t Parse(const std::u16string& text, DateTime& value) const override;

private:
    // Null when ICU could not make the format; Format and Parse then do nothing.
    std::unique_ptr<icu::DateFormat> format_;
};

}  // namespace Common
