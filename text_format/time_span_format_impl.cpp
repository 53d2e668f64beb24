/*
 * Splits a millisecond count into hours, minutes and seconds by remainder and division, and joins
 * them with colons.
 */
#include <cstdint>
#include <memory>
#include <string>

#include "text_format/number_writers.h"
#include "text_format/time_span_format.h"

namespace TextFormat {

namespace {

class TimeSpanFormatImpl : public TimeSpanFormat {
public:
    std::u16string Format(uint32_t milliseconds, bool showMilliseconds) const override {
        // 3723004 gives 1 hour, leaves 123004 for 2 minutes and 3004 for 3 seconds, then 4
        // milliseconds: "1:2:3.4". The largest input gives 1193 hours.
        std::u16string text = UnsignedDecimalText(milliseconds / 3600000);
        text += u':';
        text += UnsignedDecimalText(milliseconds % 3600000 / 60000);
        text += u':';
        text += UnsignedDecimalText(milliseconds % 60000 / 1000);
        if (showMilliseconds) {
            text += u'.';
            text += UnsignedDecimalText(milliseconds % 1000);
        }
        return text;
    }
};

}  // namespace

std::unique_ptr<TimeSpanFormat> CreateTimeSpanFormat() {
    return std::make_unique<TimeSpanFormatImpl>();
}

}  // namespace TextFormat
