// TextFormat::NumberFormat: numbers as the default locale writes them, and read back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace TextFormat {

class NumberFormat {
public:
    virtual ~NumberFormat() = default;
    virtual std::u16string FormatDouble(double value) const = 0;
    virtual std::u16string FormatSigned(int64_t value) const = 0;
    // Values of 2^63 and above are reported and written as plain decimal digits.
    virtual std::u16string FormatUnsigned(uint64_t value) const = 0;
    // Reads a number from the start of `text`: the count of units read, 0 (with `value` left
    // alone) when there is none.
    virtual int32_t Parse(const std::u16string& text, double& value) const = 0;
    virtual void SetMaxFractionDigits(int32_t count) = 0;
};

// The ICU number format of the default locale (NumberFormatIcu). When ICU cannot make one, the
// failure is reported and the format writes empty texts and reads nothing.
std::unique_ptr<NumberFormat> CreateNumberFormat();

}  // namespace TextFormat
