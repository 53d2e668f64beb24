/*
 * Renders a date and time value in the style named by the style segment, for the kind fixed at
 * construction. One time format is cached together with the style it was made for, and it is
 * replaced when a call asks for another style.
 */
#include <memory>
#include <string>
#include <variant>

#include "core/common/safe_assert.h"
#include "core/common/time/time_format.h"
#include "text_format/option_readers.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/time_subformat";

// No style means the full one; an unknown style is reported and means the full one too.
int32_t StyleCode(const std::u16string& style) {
    if (style == u"full" || style.empty()) return Common::TimeFormat::kFull;
    if (style == u"long") return Common::TimeFormat::kLong;
    if (style == u"short") return Common::TimeFormat::kShort;
    Common::SafeAssert("false", kSourceFile, 24);
    return Common::TimeFormat::kFull;
}

}  // namespace

void TimeSubformat::Format(std::u16string& out, const Value& value, const Segments& segments) {
    const Common::DateTime* time = std::get_if<Common::DateTime>(&value);
    if (time == nullptr) {
        Common::SafeAssert("false", kSourceFile, 32);
        return;
    }
    const int32_t style = StyleCode(TrimBlanks(segments[SEGMENT_STYLE]));
    // The null test covers the first call, when `style_` does not yet describe a format.
    // Alternating styles create a new format on each change.
    if (time_format_ == nullptr || style != style_) {
        time_format_ = Common::TimeFormat::Create(style, kind_);
        style_ = style;
    }
    std::u16string text;
    // A zero result appends nothing.
    if (time_format_->Format(*time, text) != 0) out += text;
}

}  // namespace TextFormat
