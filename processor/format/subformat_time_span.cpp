// "time_span": a number of milliseconds as hours, minutes and seconds.
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/common/safe_assert.h"
#include "processor/format/subformat.h"
#include "processor/time_span_format.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/format/subformat_time_span";

// A double cut toward zero; past the 64-bit range it stays at the range's end, and NaN is 0
// (a plain conversion of those has no defined result).
int64_t WholeMilliseconds(double ms) {
    if (std::isnan(ms)) return 0;
    if (ms >= 9223372036854775807.0) return INT64_MAX;
    if (ms <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(ms);
}

class SubformatTimeSpan : public SubformatBase {
public:
    int32_t Format(const Variant& value, String& out, const Segments&) override {
        int64_t milliseconds = 0;
        switch (value.GetTag()) {
            case Variant::TDouble:
                milliseconds = WholeMilliseconds(value.GetDouble());
                break;
            case Variant::TLong:
            case Variant::TLong64:
            case Variant::TULong:
            case Variant::TULong64:
                milliseconds = value.GetInt64();
                break;
            default:
                Common::SafeAssert("false", kSourceFile, __LINE__);
                out.append(u"<invalid time span>");
                return out.length();
        }
        String text;
        if (format_->Format(text, static_cast<uint64_t>(milliseconds), false) == 0) return 0;
        out.append(text);
        return out.length();
    }

private:
    std::unique_ptr<TimeSpanFormat> format_ = CreateTimeSpanFormat();
};

}  // namespace

std::unique_ptr<SubformatBase> CreateSubformatTimeSpan() {
    return std::make_unique<SubformatTimeSpan>();
}

}  // namespace Processor
