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
    std::unique_ptr<icu::NumberFormat> IcuNumberFormat;
};

NumberFormatIcu::NumberFormatIcu() {
    UErrorCode status = U_ZERO_ERROR;
    IcuNumberFormat.reset(icu::NumberFormat::createInstance(status));
    COMMON_SAFE_ASSERT(U_SUCCESS(status), kSourceFile, 31);
    COMMON_SAFE_ASSERT(IcuNumberFormat.get(), kSourceFile, 32);
    if (U_FAILURE(status)) IcuNumberFormat.reset();
}

std::u16string NumberFormatIcu::FormatDouble(double value) const {
    if (IcuNumberFormat == nullptr) return {};
    icu::UnicodeString text;
    IcuNumberFormat->format(value, text);
    return ToU16String(text);
}

std::u16string NumberFormatIcu::FormatSigned(int64_t value) const {
    if (IcuNumberFormat == nullptr) return {};
    icu::UnicodeString text;
    IcuNumberFormat->format(value, text);
    return ToU16String(text);
}

std::u16string NumberFormatIcu::FormatUnsigned(uint64_t value) const {
    if (value <= static_cast<uint64_t>(INT64_MAX)) return FormatSigned(static_cast<int64_t>(value));
    Common::SafeAssert("false", kSourceFile, 55);
    return UnsignedDecimalText(value);
}

int32_t NumberFormatIcu::Parse(const std::u16string& text, double& value) const {
    if (IcuNumberFormat == nullptr) return 0;
    icu::Formattable result;
    icu::ParsePosition position(0);
    IcuNumberFormat->parse(IcuText(text), result, position);
    if (position.getIndex() == 0) return 0;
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

void NumberFormatIcu::SetMaxFractionDigits(int32_t count) {
    if (IcuNumberFormat != nullptr) IcuNumberFormat->setMaximumFractionDigits(count);
}

}  // namespace

std::unique_ptr<NumberFormat> CreateNumberFormat() { return std::make_unique<NumberFormatIcu>(); }

}  // namespace TextFormat
