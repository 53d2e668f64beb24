/*
 * Renders a number as a size, in the unit named by the style segment or in one chosen from the
 * value. The size format is created at the first number and then kept.
 */
#include <string>

#include "core/common/safe_assert.h"
#include "text_format/number_value.h"
#include "text_format/option_readers.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/size_subformat";

// Ordered as SizeUnit, since the position found is used as the unit. The comparison is exact: "kb"
// is reported and gets the automatic unit.
constexpr const char16_t* kUnitStyles[SU_SIZE] = {u"bytes", u"KB", u"MB", u"GB", u"TB"};

// The unit a style names; SU_SIZE for the automatic unit.
int32_t UnitOfStyle(const std::u16string& style) {
    if (style.empty()) return SU_SIZE;
    for (int32_t unit = 0; unit < SU_SIZE; ++unit)
        if (style == kUnitStyles[unit]) return unit;
    Common::SafeAssert("false", kSourceFile, 22);
    return SU_SIZE;
}

}  // namespace

void SizeSubformat::Format(std::u16string& out, const Value& value, const Segments& segments) {
    if (!IsNumber(value)) {
        Common::SafeAssert("false", kSourceFile, 30);
        return;
    }
    const int32_t unit = UnitOfStyle(TrimBlanks(segments[SEGMENT_STYLE]));
    if (size_format_ == nullptr) size_format_ = CreateSizeFormat();
    const double size = NumberAsDouble(value);
    // SU_SIZE only marks the automatic choice here; passed on as a unit it would give empty text.
    out += unit == SU_SIZE ? size_format_->Format(size) : size_format_->Format(unit, size);
}

}  // namespace TextFormat
