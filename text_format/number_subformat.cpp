/*
 * Writes a number argument in the way its style segment asks: by an ICU decimal pattern, in
 * hexadecimal, as plain text or, for any other style, an empty one included, as the default locale
 * does. The locale format is made at first need and kept in the subformat, while a pattern's
 * format is built anew on each use.
 */
#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "core/common/safe_assert.h"
#include "enterprise/common/strings/utf8.h"
#include "text_format/icu_text.h"
#include "text_format/number_value.h"
#include "text_format/number_writers.h"
#include "text_format/option_readers.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/number_subformat";

// The plain text that stands in for a pattern ICU refuses.
std::u16string PlainText(const Value& value) {
    if (const double* number = std::get_if<double>(&value)) return DoubleText(*number);
    if (const int64_t* number = std::get_if<int64_t>(&value)) return SignedDecimalText(*number);
    return UnsignedDecimalText(std::get<uint64_t>(value));
}

// An unsigned value keeps its sign at 2^63 and above: ICU takes it as a decimal number.
icu::Formattable IcuNumber(const Value& value) {
    if (const double* number = std::get_if<double>(&value)) return icu::Formattable(*number);
    if (const int64_t* number = std::get_if<int64_t>(&value))
        return icu::Formattable(static_cast<int64_t>(*number));
    const uint64_t number = std::get<uint64_t>(value);
    if (number <= static_cast<uint64_t>(INT64_MAX))
        return icu::Formattable(static_cast<int64_t>(number));
    // A cast to int64_t would turn 18446744073709551615 into -1, so the digits are handed over as
    // text.
    std::string digits;
    Common::Utf16ToUtf8(digits, UnsignedDecimalText(number).c_str());
    UErrorCode status = U_ZERO_ERROR;
    return icu::Formattable(icu::StringPiece(digits), status);
}

std::u16string PatternText(const Value& value, const std::u16string& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormat format(IcuText(pattern), status);
    if (U_FAILURE(status)) {
        Common::SafeAssert("false", kSourceFile, 52);
        // A refused pattern is reported and the number still appears, as plain text. A failure
        // while formatting falls back the same way, but without a report.
        return PlainText(value);
    }
    icu::UnicodeString text;
    format.format(IcuNumber(value), text, status);
    return U_SUCCESS(status) ? ToU16String(text) : PlainText(value);
}

}  // namespace

void NumberSubformat::Format(std::u16string& out, const Value& value, const Segments& segments) {
    // Must come first: the helpers take whatever is neither double nor signed as unsigned, and
    // std::get throws for another kind.
    if (!IsNumber(value)) {
        Common::SafeAssert("false", kSourceFile, 66);
        return;
    }
    const std::u16string style = TrimBlanks(segments[SEGMENT_STYLE]);
    if (style == u"integer") {
        // The extra segment is the pattern and is passed untrimmed, unlike the style.
        out += PatternText(value, segments[SEGMENT_EXTRA]);
    } else if (style == u"hex") {
        // Signed values keep a minus before the magnitude, so -255 gives -FF. A double has no
        // hexadecimal form here: it is reported and adds nothing.
        if (const int64_t* number = std::get_if<int64_t>(&value))
            out += SignedHexText(*number);
        else if (const uint64_t* number = std::get_if<uint64_t>(&value))
            out += HexText(*number);
        else
            Common::SafeAssert("false", kSourceFile, 78);
    } else if (style == u"simple") {
        out += PlainText(value);
    } else {
        if (number_format_ == nullptr) number_format_ = CreateNumberFormat();
        out += LocaleNumberText(*number_format_, value);
    }
}

}  // namespace TextFormat
