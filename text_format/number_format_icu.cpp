/*
 * Wraps one ICU number format of the default locale, made in the constructor and used by each
 * method after it. If ICU fails, the pointer stays null and the methods turn into no-ops that give
 * empty texts or a count of 0. Numbers go to ICU as double or int64_t, so larger unsigned values
 * take a separate path.
 */
#include <unicode/fmtable.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/safe_assert.h"
#include "text_format/icu_text.h"
#include "text_format/number_format.h"
#include "text_format/number_writers.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/number_format_icu";

class NumberFormatIcu : public NumberFormat {
public:
    NumberFormatIcu();

    std::u16string FormatDouble(double value) const override;
    std::u16string FormatSigned(int64_t value) const override;
    std::u16string FormatUnsigned(uint64_t value) const override;
    int32_t Parse(const std::u16string& text, double& value) const override;
    void SetMaxFractionDigits(int32_t count) override;

private:
    // Null when ICU could not make one.
    std::unique_ptr<icu::NumberFormat> icu_format_;
};

NumberFormatIcu::NumberFormatIcu() {
    UErrorCode status = U_ZERO_ERROR;
    icu_format_.reset(icu::NumberFormat::createInstance(status));
    // An object returned with a failed status is dropped, so the null check below reports too and
    // the methods need to test only the pointer.
    if (U_FAILURE(status)) {
        Common::SafeAssert("U_SUCCESS(status)", kSourceFile, 31);
        icu_format_.reset();
    }
    if (icu_format_ == nullptr) Common::SafeAssert("IcuNumberFormat.get()", kSourceFile, 32);
}

std::u16string NumberFormatIcu::FormatDouble(double value) const {
    if (icu_format_ == nullptr) return {};
    icu::UnicodeString text;
    icu_format_->format(value, text);
    return ToU16String(text);
}

std::u16string NumberFormatIcu::FormatSigned(int64_t value) const {
    if (icu_format_ == nullptr) return {};
    icu::UnicodeString text;
    icu_format_->format(value, text);
    return ToU16String(text);
}

std::u16string NumberFormatIcu::FormatUnsigned(uint64_t value) const {
    // 9223372036854775807 still goes through ICU; 9223372036854775808 is reported and written
    // without the locale's grouping.
    if (value <= static_cast<uint64_t>(INT64_MAX)) return FormatSigned(static_cast<int64_t>(value));
    Common::SafeAssert("false", kSourceFile, 55);
    return UnsignedDecimalText(value);
}

int32_t NumberFormatIcu::Parse(const std::u16string& text, double& value) const {
    if (icu_format_ == nullptr) return 0;
    icu::Formattable result;
    icu::ParsePosition position(0);
    icu_format_->parse(IcuText(text), result, position);
    // An index still at 0 means no number was read, and `value` is untouched. For "12kg" the index
    // is 2.
    if (position.getIndex() == 0) return 0;
    // ICU picks the type by what it read: 12 arrives as a long, 12.5 as a double. A kInt64 result
    // beyond 2^53 may be rounded by the cast.
    switch (result.getType()) {
        case icu::Formattable::kDouble:
            value = result.getDouble();
            break;
        case icu::Formattable::kLong:
            value = result.getLong();
            break;
        case icu::Formattable::kInt64:
            value = static_cast<double>(result.getInt64());
            break;
        default:
            Common::SafeAssert("false", kSourceFile, 75);
            break;
    }
    return position.getIndex();
}

// The limit stays in force for later texts made through ICU by this object.
void NumberFormatIcu::SetMaxFractionDigits(int32_t count) {
    if (icu_format_ != nullptr) icu_format_->setMaximumFractionDigits(count);
}

}  // namespace

std::unique_ptr<NumberFormat> CreateNumberFormat() { return std::make_unique<NumberFormatIcu>(); }

}  // namespace TextFormat
