// The ICU calendar through which the time formats read and write a Common::DateTime.
#pragma once

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <memory>

#include "core/common/time/date_time.h"

namespace Common {

// A Gregorian calendar of the process's calendar locale in ICU's default time zone, set to the
// value's broken-down fields (not its milliseconds or kind). Null when none can be made.
std::unique_ptr<icu::Calendar> MakeValueCalendar(const DateTime& value);

namespace detail {

// The calendar locale, chosen once per process: ICU's default locale unless its calendar
// data falls back to the root, then the locale of catalog message 4110 when that one has data.
const icu::Locale& GetCalendarLocale();

}  // namespace detail

}  // namespace Common
