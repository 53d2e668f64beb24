/*
 * Picks the conversion by the kind a value holds; callers check IsNumber first, since std::get
 * throws for a value of another kind.
 */
#include "text_format/number_value.h"

#include <variant>

namespace TextFormat {

std::u16string LocaleNumberText(const NumberFormat& format, const Value& value) {
    if (const double* number = std::get_if<double>(&value)) return format.FormatDouble(*number);
    if (const int64_t* number = std::get_if<int64_t>(&value)) return format.FormatSigned(*number);
    return format.FormatUnsigned(std::get<uint64_t>(value));
}

// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
double NumberAsDouble(const Value& value) {
    if (const double* number = std::get_if<double>(&value)) return *number;
    if (const int64_t* number = std::get_if<int64_t>(&value)) return static_cast<double>(*number);
    return static_cast<double>(std::get<uint64_t>(value));
}

}  // namespace TextFormat
