// Numbers held by values: kinds 0 (double), 1 (signed) and 2 (unsigned).
#pragma once

#include <string>

#include "text_format/number_format.h"
#include "text_format/value.h"

namespace TextFormat {

inline bool IsNumber(const Value& value) { return value.index() <= kUnsignedValue; }

// The locale's text of a number value.
std::u16string LocaleNumberText(const NumberFormat& format, const Value& value);
// A number value as a double.
double NumberAsDouble(const Value& value);

}  // namespace TextFormat
