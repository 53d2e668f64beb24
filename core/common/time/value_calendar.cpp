/*
 * Turns a DateTime into an ICU Gregorian calendar by copying its broken-down fields. The
 * calendar's locale comes from a trial run: a calendar is made for ICU's default locale and, if
 * that has no data of its own, for the locale named in the message catalog. The choice is made on
 * first use and shared by all later calls.
 */
#include "core/common/time/value_calendar.h"

#include <unicode/gregocal.h>

#include "core/common/messages.h"
#include "core/common/safe_assert.h"

namespace Common {

namespace {

constexpr uint32_t kFallbackCalendarLocaleMessage = 4110;

// The status of a Gregorian calendar made for `locale`.
UErrorCode ProbeCalendar(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(new icu::GregorianCalendar(locale, status));
    // ICU's operator new returns null instead of throwing, and the constructor then never runs to
    // set the status.
    if (calendar == nullptr && U_SUCCESS(status)) status = U_MEMORY_ALLOCATION_ERROR;
    return status;
}

icu::Locale ChooseCalendarLocale() {
    const icu::Locale& preferred = icu::Locale::getDefault();
    const UErrorCode status = ProbeCalendar(preferred);
    // A fallback to a parent language is good enough here; only the warning that root data was
    // used, or an error, leads on to the catalog's locale.
    if (U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING) return preferred;
    const icu::Locale fallback(GetNarrowMessageText(kFallbackCalendarLocaleMessage));
    if (fallback == preferred) return preferred;
    const UErrorCode fallback_status = ProbeCalendar(fallback);
    // The fallback must have data of exactly its own locale to replace a working default; when the
    // default failed outright, a fallback with warnings will do too.
    if (fallback_status == U_ZERO_ERROR || (U_FAILURE(status) && U_SUCCESS(fallback_status))) {
        return fallback;
    }
    return preferred;
}

}  // namespace

namespace detail {

const icu::Locale& GetCalendarLocale() {
    // Initialised once, even with several threads calling; a later change of ICU's default locale
    // has no effect here.
    static const icu::Locale locale = ChooseCalendarLocale();
    return locale;
}

}  // namespace detail

std::unique_ptr<icu::Calendar> MakeValueCalendar(const DateTime& value) {
    UErrorCode dErr = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        new icu::GregorianCalendar(detail::GetCalendarLocale(), dErr));
    if (calendar == nullptr) return nullptr;
    // ICU still gives a usable calendar after most errors; it is used all the same.
    COMMON_SAFE_ASSERT(U_SUCCESS(dErr), "core/common/time/value_calendar", 52);
    calendar->set(UCAL_YEAR, value.GetYear());
    // ICU counts months from 0 and DateTime from 1, so December goes in as 11.
    calendar->set(UCAL_MONTH, value.GetMonth() - 1);
    calendar->set(UCAL_DATE, value.GetDay());
    calendar->set(UCAL_HOUR_OF_DAY, value.GetHour());
    calendar->set(UCAL_MINUTE, value.GetMinute());
    calendar->set(UCAL_SECOND, value.GetSecond());
    return calendar;
}

}  // namespace Common
