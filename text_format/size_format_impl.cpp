/*
 * Converts between byte counts and texts with a unit, using tables indexed by unit number that the
 * constructor fills. The shorter Format overloads choose a unit, a digit count or both, and end in
 * the one taking all three, which divides by the factor and appends the display name. Parse goes
 * the other way: it reads a number, looks for a unit name behind it and multiplies. Both
 * directions share one number format.
 */
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/common/messages.h"
#include "core/common/safe_assert.h"
#include "enterprise/common/strings/upper_case.h"
#include "text_format/number_format.h"
#include "text_format/option_readers.h"
#include "text_format/size_format.h"

namespace TextFormat {

namespace {

constexpr char kSourceFile[] = "text_format/size_format_impl";

// Catalog numbers of the display names (" bytes", " KB", ...), by unit.
constexpr uint32_t kUnitMessages[SU_SIZE] = {627, 629, 630, 628, 631};

using UnitNames = std::array<std::u16string, SU_SIZE>;

// The names of the catalog that is active at the first use, kept for the run. Read on first
// use rather than by a static initialiser, so that no start-up order can reach the catalog
// before it is ready. Never destroyed: sizes may be formatted from exit handlers.
const UnitNames& DisplayNames() {
    static const UnitNames* names = [] {
        auto* result = new UnitNames;
        for (int32_t unit = 0; unit < SU_SIZE; ++unit)
            (*result)[unit] = Common::GetMessageText(kUnitMessages[unit]);
        return result;
    }();
    return *names;
}

class SizeFormatImpl : public SizeFormat {
public:
    SizeFormatImpl();

    double GetUnitFactor(int32_t unit) const override;
    std::u16string GetUnitName(int32_t unit) const override;
    int32_t GetUnitForSize(double size) const override;
    int32_t GetFractionDigits(double value) const override;
    std::u16string Format(double size) override;
    std::u16string Format(int32_t unit, double size) override;
    std::u16string FormatWithDigits(int32_t digits, double size) override;
    std::u16string Format(int32_t unit, int32_t digits, double size) override;
    int32_t Parse(const std::u16string& text, double& size) const override;
    int32_t Parse(int32_t unit, const std::u16string& text, double& size) const override;

private:
    bool CheckUnit(int32_t unit) const;

    std::unique_ptr<NumberFormat> number_format_;
    // Bytes in one unit: 1, 1024, 1048576 and so on.
    std::array<double, SU_SIZE> factors_;
    // The largest size, in bytes, still shown in the unit; the bound is inclusive.
    std::array<double, SU_SIZE> limits_;
    // Trimmed and upper-cased, as the parsed text is compared.
    UnitNames parse_names_;
};

// Reads the display names, so the message catalog must be ready before the first object is
// created.
SizeFormatImpl::SizeFormatImpl() : number_format_(CreateNumberFormat()) {
    double factor = 1.0;
    for (int32_t unit = 0; unit < SU_SIZE; ++unit) {
        factors_[unit] = factor;
        limits_[unit] = 999.0 * factor;
        factor *= 1024.0;
        parse_names_[unit] = TrimBlanks(DisplayNames()[unit]);
        (void)Common::ToUpperCase(parse_names_[unit]);  // unchanged names still compare
    }
}

// Guards each table access by a caller's unit. SU_SIZE itself is refused, as it is the tables'
// length.
bool SizeFormatImpl::CheckUnit(int32_t unit) const {
    if (unit >= 0 && unit < SU_SIZE) return true;
    Common::SafeAssert("unit < SU_SIZE", kSourceFile, 83);
    return false;
}

double SizeFormatImpl::GetUnitFactor(int32_t unit) const {
    return CheckUnit(unit) ? factors_[unit] : 0.0;
}

std::u16string SizeFormatImpl::GetUnitName(int32_t unit) const {
    return CheckUnit(unit) ? DisplayNames()[unit] : std::u16string();
}

// 999 stays in bytes, while 1000 exceeds the first limit and becomes 1000 / 1024, about 0.977 KB.
// A negative size is below every limit and so stays in bytes.
int32_t SizeFormatImpl::GetUnitForSize(double size) const {
    for (int32_t unit = SU_BYTES; unit < SU_TB; ++unit)
        if (limits_[unit] >= size) return unit;
    return SU_TB;
}

int32_t SizeFormatImpl::GetFractionDigits(double value) const {
    // The value is already divided by its factor: 1536 bytes are 1.5 in KB and get at most 3
    // digits. Values from 1000 up arise with a unit the caller fixed or with terabytes.
    return value >= 1000 ? 0 : value >= 100 ? 1 : value >= 10 ? 2 : 3;
}

std::u16string SizeFormatImpl::Format(double size) { return Format(GetUnitForSize(size), size); }

std::u16string SizeFormatImpl::Format(int32_t unit, double size) {
    // Checked before the factor is looked up; returning here also keeps a bad unit from being
    // reported twice.
    if (!CheckUnit(unit)) return {};
    return Format(unit, GetFractionDigits(size / factors_[unit]), size);
}

std::u16string SizeFormatImpl::FormatWithDigits(int32_t digits, double size) {
    return Format(GetUnitForSize(size), digits, size);
}

std::u16string SizeFormatImpl::Format(int32_t unit, int32_t digits, double size) {
    if (!CheckUnit(unit)) return {};
    // The digit limit stays in the shared number format after the call, so it is set anew each
    // time.
    number_format_->SetMaxFractionDigits(digits);
    return number_format_->FormatDouble(size / factors_[unit]) + DisplayNames()[unit];
}

int32_t SizeFormatImpl::Parse(const std::u16string& text, double& size) const {
    double number = 0;
    const int32_t read = number_format_->Parse(text, number);
    // Without a number `size` is left untouched.
    if (read == 0) return 0;
    size_t position = static_cast<size_t>(read);
    while (position < text.size() && text[position] == u' ') ++position;
    for (int32_t unit = 0; unit < SU_SIZE; ++unit) {
        const std::u16string& name = parse_names_[unit];
        // An empty name would match at every position and hide the units after it.
        if (name.empty()) continue;
        // Upper-cased piece by piece, so that the count of units read is the original's.
        std::u16string candidate = text.substr(position, name.size());
        // Only as many units as the name has are compared, so text after the name is ignored. For
        // "1.5 kb" with "1.5" read as the number, `position` is 4, "kb" matches "KB", and the
        // result is 1536 bytes with 6 units read.
        if (!Common::ToUpperCase(candidate) || candidate != name) continue;
        size = number * factors_[unit];
        return static_cast<int32_t>(position + name.size());
    }
    // No unit name follows, so the number counts as bytes. The blanks skipped above are not part
    // of the returned count.
    size = number;
    return read;
}

int32_t SizeFormatImpl::Parse(int32_t unit, const std::u16string& text, double& size) const {
    if (!CheckUnit(unit)) return 0;
    double number = 0;
    const int32_t read = number_format_->Parse(text, number);
    // The unit comes from the caller, so a unit name in the text is not looked for and not
    // counted.
    if (read != 0) size = number * factors_[unit];
    return read;
}

}  // namespace

std::unique_ptr<SizeFormat> CreateSizeFormat() { return std::make_unique<SizeFormatImpl>(); }

}  // namespace TextFormat
