// Processor::DateFormat: points in time (ICU UDate, milliseconds since 1970-01-01 00:00 UTC)
// as text of the default locale, and back.
//
// Styles: 1 medium, 2 long, 3 full, 4 fixed ("yyyy-MM-dd", "HH:mm:ss 'UNC'", or both, shown in
// Coordinated Universal Time), any other short. A date-and-time format writes its time part in
// the medium style.
#pragma once

#include <unicode/umachine.h>
#include <unicode/utypes.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "processor/string.h"

namespace Processor {

class DateFormat {
public:
    // Appends the date to `out`; returns the length of `out` (0 when nothing could be written).
    virtual int32_t Format(String& out, const UDate& date) const = 0;
    // Reads `text` into `date`: a date alone gets the current time of day, a time alone today's
    // date. Returns ICU's status (U_ZERO_ERROR on success); `date` changes only on success.
    virtual UErrorCode Parse(const String& text, UDate& date) const = 0;
    virtual ~DateFormat() = default;
    // Copies the first units of the text that fit into `dst` (no terminating zero); returns the
    // full length.
    virtual int32_t FormatToBuffer(UChar* dst, size_t capacity, const UDate& date) const = 0;
    // Parse, in whole seconds (truncated toward zero).
    virtual UErrorCode ParseSeconds(const String& text, int64_t& seconds) const = 0;
};

enum DateStyle : int32_t {
    kDateStyleShort = 0,
    kDateStyleMedium = 1,
    kDateStyleLong = 2,
    kDateStyleFull = 3,
    kDateStyleFixed = 4,
};

std::unique_ptr<DateFormat> CreateDateTimeFormat(int32_t style);
std::unique_ptr<DateFormat> CreateDateFormat(int32_t style);
std::unique_ptr<DateFormat> CreateTimeFormat(int32_t style);

}  // namespace Processor
