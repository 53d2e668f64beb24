// TextFormat::SizeFormat: byte counts as sizes in bytes, kilobytes ... terabytes ("1.5 KB"),
// and such texts read back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace TextFormat {

// Units: 1024 to the power of the unit's number.
enum SizeUnit : int32_t { SU_BYTES = 0, SU_KB = 1, SU_MB = 2, SU_GB = 3, SU_TB = 4, SU_SIZE = 5 };

// A unit of SU_SIZE or above is reported; the text for it is empty.
class SizeFormat {
public:
    virtual ~SizeFormat() = default;
    virtual double GetUnitFactor(int32_t unit) const = 0;
    // The catalog's display name, with its leading blank (" KB").
    virtual std::u16string GetUnitName(int32_t unit) const = 0;
    // The first unit up to SU_GB in which the size stays below 1000 (999.x), else SU_TB.
    virtual int32_t GetUnitForSize(double size) const = 0;
    // Fraction digits by the value in its unit: 0 from 1000, 1 from 100, 2 from 10, else 3.
    virtual int32_t GetFractionDigits(double value) const = 0;
    virtual std::u16string Format(double size) = 0;
    virtual std::u16string Format(int32_t unit, double size) = 0;
    virtual std::u16string FormatWithDigits(int32_t digits, double size) = 0;
    virtual std::u16string Format(int32_t unit, int32_t digits, double size) = 0;
    // A number, blanks and a unit name in any case, or a number alone (in bytes): the count of
    // units read (0 when there is no number) and the size in bytes.
    virtual int32_t Parse(const std::u16string& text, double& size) const = 0;
    // A number in `unit`: the count of units read and the size in bytes.
    virtual int32_t Parse(int32_t unit, const std::u16string& text, double& size) const = 0;
};

std::unique_ptr<SizeFormat> CreateSizeFormat();

}  // namespace TextFormat
