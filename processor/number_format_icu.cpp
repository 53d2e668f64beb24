#include "processor/number_format_icu.h"

#include <unicode/fieldpos.h>
#include <unicode/fmtable.h>
#include <unicode/parsepos.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "core/common/safe_assert.h"
#include "processor/number_format_hex.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/number_format_icu";

}  // namespace

NumberFormatICU::NumberFormatICU(std::unique_ptr<icu::NumberFormat> format) noexcept
    : format_(std::move(format)) {}

int32_t NumberFormatICU::Format(String& out, const Variant& value, int32_t minDigits) const {
    out.remove();
    icu::Formattable number;
    switch (value.GetTag()) {
        case Variant::TLong64:
        case Variant::TULong64:
            return NumberFormatHEX(10).Format(out, value, minDigits);
        case Variant::TDate:
            number = icu::Formattable(value.GetDouble(), icu::Formattable::kIsDate);
            break;
        case Variant::TDouble:
            number = icu::Formattable(value.GetDouble());
            break;
        case Variant::TLong:
            number = icu::Formattable(static_cast<int32_t>(value.GetInt64()));
            break;
        case Variant::TULong:
            number = icu::Formattable(static_cast<int64_t>(value.GetUInt64()));
            break;
        case Variant::TString:
            number = icu::Formattable(value.GetString());
            break;
        default:
            Common::SafeAssert("false", kSourceFile, 97);
            return 0;
    }
    if (format_ == nullptr) return 0;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    format_->format(number, out, position, status);
    // A failing ICU format may leave the text bogus; the caller gets an empty one.
    if (out.isBogus()) out.remove();
    return out.length();
}

int32_t NumberFormatICU::FormatToBuffer(UChar* dst, size_t capacity, const Variant& value,
                                        int32_t minDigits) const {
    String text;
    Format(text, value, minDigits);
    UErrorCode status = U_ZERO_ERROR;
    return text.extract(dst, static_cast<int32_t>(std::min<size_t>(capacity, INT32_MAX)), status);
}

double NumberFormatICU::Parse(const String& text, int32_t* parsedLength) const {
    icu::Formattable result;
    icu::ParsePosition position(0);
    if (format_ != nullptr) format_->parse(text, result, position);
    if (parsedLength != nullptr) *parsedLength = position.getIndex();
    switch (result.getType()) {
        case icu::Formattable::kLong:
            return result.getLong();
        case icu::Formattable::kInt64:
            return static_cast<double>(result.getInt64());
        case icu::Formattable::kDouble:
            return result.getDouble();
        default:
            Common::SafeAssert("false", kSourceFile, 151);
            return 0.0;
    }
}

void NumberFormatICU::SetMaxFractionDigits(int32_t count) {
    if (format_ != nullptr) format_->setMaximumFractionDigits(count);
}

}  // namespace Processor
