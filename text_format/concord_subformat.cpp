/*
 * Chooses a text by the grammatical number of a value. Format first stores the plural form in
 * form_, then lets ChoiceSubformat::SelectEntry walk the entries; that calls the Select below,
 * which compares each limit with the form instead of the value. Texts that do not match pass
 * through remembered_, whose last one is the fallback.
 */
#include <cmath>
#include <cstdint>
#include <string>
#include <variant>

#include "core/common/messages.h"
#include "core/common/safe_assert.h"
#include "text_format/number_value.h"
#include "text_format/option_readers.h"
#include "text_format/subformats.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/concord_subformat";

// The many-form rule on a whole number's magnitude.
uint64_t FormOfMagnitude(uint64_t magnitude) {
    const uint64_t last_two = magnitude % 100;
    // Has to come before the last-digit tests: 11 gives form 2, but 21 gives 0 and 22 gives 1.
    if (last_two >= 5 && last_two <= 20) return 2;
    if (last_two % 10 == 1) return 0;
    if (last_two % 10 >= 2 && last_two % 10 <= 4) return 1;
    return 2;
}

uint64_t FormOfDouble(double value, bool two_forms) {
    if (two_forms) return value == 1.0 ? 0 : 1;
    // Fractions take form 1. NaN and infinity must leave here, as the cast below is undefined for
    // them.
    if (!std::isfinite(value) || std::trunc(value) != value) return 1;
    // The remainder brings even 1e300 into integer range, and the form depends only on the last
    // two digits.
    return FormOfMagnitude(static_cast<uint64_t>(std::fmod(std::fabs(value), 100.0)));
}

// Integers by all their 64 bits.
uint64_t FormOfInteger(bool negative, uint64_t magnitude, bool two_forms) {
    if (two_forms) return !negative && magnitude == 1 ? 0 : 1;
    return FormOfMagnitude(magnitude);
}

uint64_t FormOf(const Value& value) {
    const bool two_forms = Common::GetPluralRuleFlag() != 0;
    if (const double* number = std::get_if<double>(&value)) return FormOfDouble(*number, two_forms);
    if (const int64_t* number = std::get_if<int64_t>(&value)) {
        // Negating as unsigned also works for INT64_MIN, giving 2^63 without overflow.
        const uint64_t magnitude =
            *number < 0 ? 0 - static_cast<uint64_t>(*number) : static_cast<uint64_t>(*number);
        return FormOfInteger(*number < 0, magnitude, two_forms);
    }
    return FormOfInteger(false, std::get<uint64_t>(value), two_forms);
}

}  // namespace

void ConcordSubformat::Format(std::u16string& out, const Value& value, const Segments& segments) {
    // Cleared so that a text from an earlier call cannot become the fallback.
    remembered_.clear();
    if (IsNumber(value)) {
        form_ = FormOf(value);
    } else {
        Common::SafeAssert("false", kSourceFile, 56);
        form_ = 0;
    }
    std::u16string chosen;
    SelectEntry(chosen, value, segments[SEGMENT_STYLE]);
    out += chosen.empty() ? remembered_ : chosen;
}

void ConcordSubformat::Select(std::u16string& out, const Value&, const std::u16string& limit,
                              const std::u16string&, const std::u16string& text) {
    uint64_t number = 0;
    if (ReadUnsigned(limit, number) && number == form_)
        out += text;
    else
        remembered_ = text;
}

}  // namespace TextFormat
