/*
 * Splits a millisecond count into clock fields by integer division and appends each as decimal
 * text padded to a minimum width. The object keeps no state between calls.
 */
#include "processor/number_format_hex.h"
#include "processor/time_span_format.h"

namespace Processor {

namespace {

class TimeSpanFormatImpl : public TimeSpanFormat {
public:
    int32_t Format(String& out, uint64_t milliseconds, bool withMilliseconds) const override {
        out.remove();
        // 3723004 ms gives 1 hour, 2 minutes, 3 seconds and 4 ms, "01:02:03.004". No remainder is
        // taken for the hours, so they may need more than two digits.
        const uint64_t hours = milliseconds / 3600000;
        const uint64_t minutes = milliseconds % 3600000 / 60000;
        const uint64_t seconds = milliseconds % 60000 / 1000;
        Append(out, hours, 2);
        out.append(u':');
        Append(out, minutes, 2);
        out.append(u':');
        Append(out, seconds, 2);
        if (withMilliseconds) {
            out.append(u'.');
            Append(out, milliseconds % 1000, 3);
        }
        return out.length();
    }

private:
    static void Append(String& out, uint64_t number, int32_t minDigits) {
        // The largest 64-bit number has 20 decimal digits, so 24 units hold any field.
        UChar digits[24];
        const NumberFormatHEX decimal(10);
        out.append(digits, decimal.FormatToBuffer(digits, sizeof digits / sizeof digits[0],
                                                  Variant::FromULong64(number), minDigits));
    }
};

}  // namespace

std::unique_ptr<TimeSpanFormat> CreateTimeSpanFormat() {
    return std::make_unique<TimeSpanFormatImpl>();
}

}  // namespace Processor
