/*
 * Puts the library's number interface over an ICU format, choosing ICU's overload by the variant's
 * tag. 64-bit integers bypass ICU and go to the radix-10 writer. The wrapped format may be null,
 * so each use tests it first; writing through ICU then gives empty text and parsing gives 0 with
 * no characters taken.
 */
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

// A failing ICU format may leave the text bogus; the caller gets an empty one. Returns the
// length.
int32_t Checked(String& out) {
    if (out.isBogus()) out.remove();
    return out.length();
}

}  // namespace

NumberFormatICU::NumberFormatICU(std::unique_ptr<icu::NumberFormat> format) noexcept
    : format_(std::move(format)) {}

int32_t NumberFormatICU::Format(String& out, const Variant& value, int32_t minDigits) const {
    out.remove();
    // Numbers go to ICU's typed overloads, which skip building a Formattable.
    icu::FieldPosition position;
    switch (value.GetTag()) {
        case Variant::TLong64:
        case Variant::TULong64:
            // This path does not touch format_, so it writes digits even when that is null, and
            // neither grouping nor a pattern applies.
            return NumberFormatHEX(10).Format(out, value, minDigits);
        case Variant::TDate:
            return FormatFormattable(
                out, icu::Formattable(value.GetDouble(), icu::Formattable::kIsDate), position);
        case Variant::TDouble:
            if (format_ != nullptr) format_->format(value.GetDouble(), out, position);
            return Checked(out);
        case Variant::TLong:
            if (format_ != nullptr) {
                format_->format(static_cast<int32_t>(value.GetInt64()), out, position);
            }
            return Checked(out);
        case Variant::TULong:
            if (format_ != nullptr) {
                // Widened to 64 bits because 4294967295 would become -1 in the 32-bit overload.
                format_->format(static_cast<int64_t>(value.GetUInt64()), out, position);
            }
            return Checked(out);
        case Variant::TString:
            return FormatFormattable(out, icu::Formattable(value.GetString()), position);
        default:
            Common::SafeAssert("false", kSourceFile, 97);
            return 0;
    }
}

int32_t NumberFormatICU::FormatFormattable(String& out, const icu::Formattable& number,
                                           icu::FieldPosition& position) const {
    if (format_ == nullptr) return 0;
    // ICU's call requires a status; the outcome is judged by the text alone, through Checked.
    UErrorCode status = U_ZERO_ERROR;
    format_->format(number, out, position, status);
    return Checked(out);
}

int32_t NumberFormatICU::FormatToBuffer(UChar* dst, size_t capacity, const Variant& value,
                                        int32_t minDigits) const {
    String text;
    Format(text, value, minDigits);
    UErrorCode status = U_ZERO_ERROR;
    // The capacity is capped because ICU takes a 32-bit count. A result above the capacity tells
    // the caller that dst does not hold the text.
    return text.extract(dst, static_cast<int32_t>(std::min<size_t>(capacity, INT32_MAX)), status);
}

double NumberFormatICU::Parse(const String& text, int32_t* parsedLength) const {
    // A new Formattable holds the long 0, so a null format or a failed parse lands in the kLong
    // case and returns 0. Only a parsedLength of 0 tells this from a real zero.
    icu::Formattable result;
    icu::ParsePosition position(0);
    if (format_ != nullptr) format_->parse(text, result, position);
    if (parsedLength != nullptr) *parsedLength = position.getIndex();
    switch (result.getType()) {
        case icu::Formattable::kLong:
            return result.getLong();
        case icu::Formattable::kInt64:
            // A double holds integers exactly up to 2^53; larger ones may be rounded.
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
