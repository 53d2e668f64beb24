/*
 * Renders a value by its kind alone, without reading the segments. The variant's index picks the
 * branch, so the order of the alternatives and the ValueKind numbers must agree. Number, time and
 * error formats are created when first needed and then reused by this object; strings are appended
 * unchanged.
 */
#include <memory>
#include <string>
#include <variant>

#include "core/common/time/time_format.h"
#include "text_format/number_value.h"
#include "text_format/subformats.h"

namespace TextFormat {

void SimpleSubformat::Format(std::u16string& out, const Value& value, const Segments&) {
    switch (value.index()) {
        case kDoubleValue:
        case kSignedValue:
        case kUnsignedValue:
            if (number_format_ == nullptr) number_format_ = CreateNumberFormat();
            out += LocaleNumberText(*number_format_, value);
            break;
        case kStringValue:
            out += std::get<std::u16string>(value);
            break;
        case kTimeValue: {
            if (time_format_ == nullptr)
                time_format_ = Common::TimeFormat::Create(Common::TimeFormat::kShort,
                                                          Common::TimeFormat::kDateTime);
            std::u16string text;
            // A zero result means there is no text to use, so `out` stays as it was.
            if (time_format_->Format(std::get<Common::DateTime>(value), text) != 0) out += text;
            break;
        }
        case kErrorValue:
            if (error_format_ == nullptr) error_format_ = CreateErrorFormat();
            out += error_format_->Format(std::get<Common::Error>(value));
            break;
    }
}

}  // namespace TextFormat
