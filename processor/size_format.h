// Processor::SizeFormat: byte counts as human-readable sizes ("1.5 KB") and back. Units and
// decimals are signed 32-bit, values doubles (numbers of bytes).
#pragma once

#include <unicode/umachine.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "processor/string.h"

namespace Processor {

// Units: 1024 to the power of the unit's number.
enum SizeUnit : int32_t {
    kSizeBytes = 0,
    kSizeKB = 1,
    kSizeMB = 2,
    kSizeGB = 3,
    kSizeTB = 4,
    kSizeAutoUnit = 5,  // the unit that suits the value
};
// The number of units (DSU__SIZE) and of display formats (0 to 3 fraction digits).
constexpr int32_t kSizeUnitCount = 5;
constexpr int32_t kSizeDecimalsCount = 4;
// The number of fraction digits that suits the value.
constexpr int32_t kSizeAutoDecimals = -1;

// A unit outside 0 to 5 or a number of decimals outside -1 to 3 is reported as an assertion and
// then taken as the nearest valid one.
class SizeFormat {
public:
    // Replaces `out` with the value in `unit` with `decimals` fraction digits (the locale's
    // separators) and the unit word of the catalog; returns its length.
    virtual int32_t Format(String& out, int32_t unit, int32_t decimals, double value) const = 0;
    // A number, blanks, and a unit word in any case; without a unit word the number is in
    // `defaultUnit` (kSizeAutoUnit: no size, 0). Returns bytes; the characters taken go to
    // `parsedLength` when it is not null.
    virtual double Parse(const String& text, int32_t* parsedLength, int32_t defaultUnit) const = 0;
    // The larger of `minUnit` and the unit that suits the value.
    virtual int32_t ChooseUnit(int32_t minUnit, double value) const = 0;
    // The fraction digits that suit the value in `unit` (kSizeAutoUnit allowed), at most
    // `maxDecimals` (compared unsigned, so -1 sets no limit).
    virtual int32_t ChooseDecimals(int32_t unit, int32_t maxDecimals, double value) const = 0;
    virtual ~SizeFormat() = default;
    // The text of Format, copied into `dst` only when it fits; returns its full length.
    virtual int32_t FormatToBuffer(UChar* dst, size_t capacity, int32_t unit, int32_t decimals,
                                   double value) const = 0;
};

std::unique_ptr<SizeFormat> CreateSizeFormat();

}  // namespace Processor
