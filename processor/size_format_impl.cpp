/*
 * Turns byte counts into text with a unit word and parses such text back. The constructor prepares
 * one number format per count of decimals, the unit sizes and upper-cased unit words; formatting
 * and parsing then only read these tables. Formatting first settles the unit, then the decimals
 * from the value scaled to that unit, and appends the catalog word. Parsing upper-cases its input
 * to match the prepared words.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "core/common/messages.h"
#include "core/common/safe_assert.h"
#include "processor/number_format.h"
#include "processor/size_format.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/size_format_impl";

// Catalog numbers of the unit words (" bytes", " KB", ...), by unit.
constexpr uint32_t kUnitMessages[kSizeUnitCount] = {627, 629, 630, 628, 631};

using UnitWords = std::array<String, kSizeUnitCount>;

// The unit words of the catalog that is active at the first request, kept for the whole run.
// Never destroyed: sizes may be formatted from exit handlers.
const UnitWords& CatalogUnitWords() {
    // The initialiser of a static local runs once even when several threads arrive together, so
    // the words are complete before they are returned.
    static const UnitWords* words = [] {
        auto* result = new UnitWords;
        for (int32_t k = 0; k < kSizeUnitCount; ++k)
            (*result)[k] = String(Common::GetMessageText(kUnitMessages[k]));
        return result;
    }();
    return *words;
}

// Keeps a unit inside the tables.
int32_t CheckedUnit(int32_t unit) {
    // The automatic unit, 5, passes through although it has no table entry; callers must resolve
    // it before indexing. Out of range, -3 becomes bytes and 9 becomes TB.
    if (unit >= 0 && unit <= kSizeAutoUnit) return unit;
    Common::SafeAssert("tmpDsu < DSU__SIZE", kSourceFile, 58);
    return unit < 0 ? kSizeBytes : kSizeTB;
}

class SizeFormatImpl : public SizeFormat {
public:
    SizeFormatImpl();

    int32_t Format(String& out, int32_t unit, int32_t decimals, double value) const override;
    double Parse(const String& text, int32_t* parsedLength, int32_t defaultUnit) const override;
    int32_t ChooseUnit(int32_t minUnit, double value) const override;
    int32_t ChooseDecimals(int32_t unit, int32_t maxDecimals, double value) const override;
    int32_t FormatToBuffer(UChar* dst, size_t capacity, int32_t unit, int32_t decimals,
                           double value) const override;

private:
    // A unit of 0 to 4: the automatic unit resolved, others checked.
    int32_t ResolvedUnit(int32_t unit, double value) const;
    int32_t AutomaticUnit(double value) const;

    std::unique_ptr<NumberFormat> parse_format_;
    std::array<std::unique_ptr<NumberFormat>, kSizeDecimalsCount> display_formats_;
    // Trimmed and upper-cased with the default locale, as parsed texts are.
    std::array<String, kSizeUnitCount> parse_words_;
    // Bytes in one unit: 1, 1024, 1048576 and so on.
    std::array<double, kSizeUnitCount> sizes_;
    // The largest value that the automatic choice still shows in the unit: 999 of that unit.
    std::array<double, kSizeUnitCount> thresholds_;
};

SizeFormatImpl::SizeFormatImpl() : parse_format_(CreateNumberFormat(kLocaleNumberFormat)) {
    for (int32_t decimals = 0; decimals < kSizeDecimalsCount; ++decimals) {
        display_formats_[decimals] = CreateNumberFormat(kLocaleNumberFormat);
        // The index equals the maximum number of fraction digits, which lets Format pick a format
        // directly by its decimals.
        display_formats_[decimals]->SetMaxFractionDigits(decimals);
    }
    const UnitWords& words = CatalogUnitWords();
    double size = 1.0;
    for (int32_t k = 0; k < kSizeUnitCount; ++k) {
        // A copy is trimmed, so the shared catalog words keep the leading blank that separates
        // number and unit in formatted text.
        parse_words_[k] = words[k];
        parse_words_[k].trim().toUpper();
        sizes_[k] = size;
        thresholds_[k] = 999.0 * size;
        size *= 1024.0;
    }
}

int32_t SizeFormatImpl::AutomaticUnit(double value) const {
    // The first unit whose threshold reaches the value wins: 999 stays in bytes, while 1000 goes
    // to KB and is shown as about 0.977. Negative values stay in bytes, and anything above 999 GB
    // falls through to TB.
    for (int32_t k = kSizeBytes; k < kSizeTB; ++k)
        if (thresholds_[k] >= value) return k;
    return kSizeTB;
}

int32_t SizeFormatImpl::ResolvedUnit(int32_t unit, double value) const {
    unit = CheckedUnit(unit);
    return unit == kSizeAutoUnit ? AutomaticUnit(value) : unit;
}

int32_t SizeFormatImpl::ChooseUnit(int32_t minUnit, double value) const {
    return std::max(CheckedUnit(minUnit), AutomaticUnit(value));
}

int32_t SizeFormatImpl::ChooseDecimals(int32_t unit, int32_t maxDecimals, double value) const {
    const double shown = value / sizes_[ResolvedUnit(unit, value)];
    // Keeps about four significant digits: 1536 bytes in KB is 1.5, which allows 3 decimals, while
    // 150 KB allows 1 and 1000 or more allows none.
    const int32_t decimals = shown >= 1000 ? 0 : shown >= 100 ? 1 : shown >= 10 ? 2 : 3;
    return static_cast<uint32_t>(decimals) > static_cast<uint32_t>(maxDecimals) ? maxDecimals
                                                                                : decimals;
}

int32_t SizeFormatImpl::Format(String& out, int32_t unit, int32_t decimals, double value) const {
    // Resolved before the decimals are chosen, so that both the choice and the division below use
    // the same unit.
    unit = ResolvedUnit(unit, value);
    if (decimals == kSizeAutoDecimals) {
        // The limit of 1000 is above the largest choice, 3, and so never applies.
        decimals = ChooseDecimals(unit, 1000, value);
    } else if (decimals < 0 || decimals >= kSizeDecimalsCount) {
        Common::SafeAssert("tmpIndex < DISK_SIZE_FORMAT_COUNT", kSourceFile, 112);
        decimals = decimals < 0 ? 0 : kSizeDecimalsCount - 1;
    }
    display_formats_[decimals]->Format(out, Variant::FromDouble(value / sizes_[unit]), 0);
    out.append(CatalogUnitWords()[unit]);
    return out.length();
}

int32_t SizeFormatImpl::FormatToBuffer(UChar* dst, size_t capacity, int32_t unit, int32_t decimals,
                                       double value) const {
    String text;
    Format(text, unit, decimals, value);
    UErrorCode status = U_ZERO_ERROR;
    // The capacity is capped because a larger size_t could turn negative in the cast. The status
    // is not passed on; a caller detects text that did not fit by comparing the returned length
    // with the capacity.
    return text.extract(dst, static_cast<int32_t>(std::min<size_t>(capacity, INT32_MAX)), status);
}

double SizeFormatImpl::Parse(const String& text, int32_t* parsedLength, int32_t defaultUnit) const {
    String upper(text);
    upper.toUpper();
    int32_t position = 0;
    double value = parse_format_->Parse(upper, &position);
    // Zero is zero in any unit, so the search for a unit is needed only for other values.
    if (value != 0.0 && position > 0) {
        while (position < upper.length() && upper.charAt(position) == u' ') ++position;
        int32_t unit = -1;
        // The loop stops at the first match, trying TB first and bytes last. With a dot as decimal
        // separator and the word "KB", "1.5 kb" has its number end at 3, the blank moves position
        // to 4, and the result is 1536 with 6 characters taken.
        for (int32_t k = kSizeTB; k >= kSizeBytes && unit < 0; --k) {
            const String& word = parse_words_[k];
            if (!word.isEmpty() && upper.compare(position, word.length(), word) == 0) unit = k;
        }
        if (unit >= 0) {
            position += parse_words_[unit].length();
            value *= sizes_[unit];
        } else {
            // Without a unit word the default decides: 2 with a default of KB gives 2048, and with
            // the automatic unit gives 0.
            defaultUnit = CheckedUnit(defaultUnit);
            value = defaultUnit == kSizeAutoUnit ? 0.0 : value * sizes_[defaultUnit];
        }
    }
    if (parsedLength != nullptr) *parsedLength = position;
    return value;
}

}  // namespace

std::unique_ptr<SizeFormat> CreateSizeFormat() { return std::make_unique<SizeFormatImpl>(); }

}  // namespace Processor
