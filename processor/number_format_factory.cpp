/*
 * Builds the number formats behind the common interface: the library's own digits for radix 10 and
 * 16, ICU's for the locale and for patterns. A failure inside ICU does not surface as a null
 * result; the caller still gets a format object, one that wraps null.
 */
#include <unicode/decimfmt.h>

#include <memory>

#include "processor/number_format.h"
#include "processor/number_format_hex.h"
#include "processor/number_format_icu.h"

namespace Processor {

namespace {

// ICU's object, or null when ICU did not make a usable one.
std::unique_ptr<icu::NumberFormat> Checked(icu::NumberFormat* format, UErrorCode status) {
    // Ownership is taken before the status is looked at, so an object that came with a failure is
    // deleted.
    std::unique_ptr<icu::NumberFormat> owned(format);
    if (U_FAILURE(status)) owned.reset();
    return owned;
}

}  // namespace

std::unique_ptr<NumberFormat> CreateNumberFormat(int32_t kind) {
    switch (kind) {
        case kHexNumberFormat:
            return std::make_unique<NumberFormatHEX>(16);
        case kLocaleNumberFormat: {
            UErrorCode status = U_ZERO_ERROR;
            icu::NumberFormat* format = icu::NumberFormat::createInstance(status);
            return std::make_unique<NumberFormatICU>(Checked(format, status));
        }
        default:
            return std::make_unique<NumberFormatHEX>(10);
    }
}

std::unique_ptr<NumberFormat> CreateNumberFormatFromPattern(const String& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto* format = new icu::DecimalFormat(pattern, status);
    return std::make_unique<NumberFormatICU>(Checked(format, status));
}

}  // namespace Processor
