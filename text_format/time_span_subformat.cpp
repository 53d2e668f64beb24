#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

#include "core/common/safe_assert.h"
#include "text_format/number_value.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/time_span_subformat";

// The low 32 bits of the value as a 64-bit integer (a double cut toward zero). A double outside
// the 64-bit range keeps the low 32 bits of its whole value; a NaN or an infinity gives 0.
uint32_t LowMilliseconds(const Value& value) {
    if (const double* number = std::get_if<double>(&value)) {
        const double low = std::fmod(std::trunc(*number), 4294967296.0);
        if (std::isnan(low)) return 0;
        return static_cast<uint32_t>(low < 0 ? low + 4294967296.0 : low);
    }
    if (const int64_t* number = std::get_if<int64_t>(&value)) return static_cast<uint32_t>(*number);
    return static_cast<uint32_t>(std::get<uint64_t>(value));
}

}  // namespace

void TimeSpanSubformat::Format(std::u16string& out, const Value& value, const Segments&) {
    if (!IsNumber(value)) {
        Common::SafeAssert("false", kSourceFile, 33);
        return;
    }
    if (time_span_format_ == nullptr) time_span_format_ = CreateTimeSpanFormat();
    out += time_span_format_->Format(LowMilliseconds(value), false);
}

}  // namespace TextFormat
