/*
 * Formats and parses date texts through an ICU calendar: both directions get one from
 * MakeValueCalendar and pass it to the ICU format held in format_. Formatting fills the calendar
 * from the given value, while parsing fills it from today's date, lets ICU overwrite it and reads
 * the fields back into a local DateTime. The format's locale is the ICU default at construction,
 * so a later change of default does not reach an existing object.
 */
#include "core/common/time/time_format_icu.h"

#include <unicode/fieldpos.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include <utility>

#include "core/common/time/value_calendar.h"

namespace Common {

namespace {

icu::DateFormat::EStyle IcuStyle(int32_t style) {
    switch (style) {
        case TimeFormat::kMedium:
            return icu::DateFormat::kMedium;
        case TimeFormat::kLong:
            return icu::DateFormat::kLong;
        case TimeFormat::kFull:
            return icu::DateFormat::kFull;
        default:
            return icu::DateFormat::kShort;
    }
}

// ICU's create functions hand ownership to the caller, so the raw pointer has to go straight into
// a unique_ptr.
icu::DateFormat* CreateIcuFormat(int32_t style, int32_t kind) {
    const icu::Locale& locale = icu::Locale::getDefault();
    switch (kind) {
        case TimeFormat::kDate:
            return icu::DateFormat::createDateInstance(IcuStyle(style), locale);
        case TimeFormat::kTime:
            return icu::DateFormat::createTimeInstance(IcuStyle(style), locale);
        default:
            return icu::DateFormat::createDateTimeInstance(IcuStyle(style),
                                                           icu::DateFormat::kMedium, locale);
    }
}

// Reading a field can make the calendar resolve what parsing has set, and that can fail; a failed
// field counts as 0.
int ReadField(const icu::Calendar& calendar, UCalendarDateFields field) {
    UErrorCode status = U_ZERO_ERROR;
    const int value = calendar.get(field, status);
    return U_SUCCESS(status) ? value : 0;
}

}  // namespace

std::unique_ptr<TimeFormat> TimeFormat::Create(int32_t style, int32_t kind) {
    return std::make_unique<TimeFormatIcu>(style, kind);
}

TimeFormatIcu::TimeFormatIcu(int32_t style, int32_t kind)
    : TimeFormatIcu(std::unique_ptr<icu::DateFormat>(CreateIcuFormat(style, kind))) {}

TimeFormatIcu::TimeFormatIcu(std::unique_ptr<icu::DateFormat> format)
    : format_(std::move(format)) {}

uint32_t TimeFormatIcu::Format(const DateTime& value, std::u16string& text) const {
    if (format_ == nullptr) return 0;
    // The calendar takes the value's fields as they stand, so a UTC value is written from its UTC
    // fields, without conversion to local time.
    const std::unique_ptr<icu::Calendar> calendar = MakeValueCalendar(value);
    if (calendar == nullptr) return 0;
    icu::UnicodeString formatted;
    icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
    format_->format(*calendar, formatted, position);
    // ICU's buffer need not be zero-terminated, so the length has to go with it.
    text.assign(formatted.getBuffer(), static_cast<size_t>(formatted.length()));
    return static_cast<uint32_t>(text.size());
}

int32_t TimeFormatIcu::Parse(const std::u16string& text, DateTime& value) const {
    if (format_ == nullptr) return -1;
    // ICU overwrites only the fields it finds in the text, so the calendar must hold the defaults
    // beforehand: if only 14:30 is read, the result is today at 14:30:00.
    const std::unique_ptr<icu::Calendar> calendar = MakeValueCalendar(DateTime::Now().GetDate());
    if (calendar == nullptr) return -1;
    const icu::UnicodeString source(text.data(), static_cast<int32_t>(text.size()));
    icu::ParsePosition position(0);
    format_->parse(source, *calendar, position);
    // A failed parse leaves the index at 0. The index is not compared with the text's length, so
    // text after a parsed beginning is accepted.
    if (position.getIndex() == 0) return -1;
    value.Set(DateTime::kLocal, ReadField(*calendar, UCAL_YEAR),
              ReadField(*calendar, UCAL_MONTH) + 1, ReadField(*calendar, UCAL_DATE),
              ReadField(*calendar, UCAL_HOUR_OF_DAY), ReadField(*calendar, UCAL_MINUTE),
              ReadField(*calendar, UCAL_SECOND), 0);
    return 0;
}

}  // namespace Common
