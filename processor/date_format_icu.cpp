/*
 * Wraps one ICU date format, chosen by kind and style when the object is made. If ICU gives no
 * format, the failure status is kept: Format then writes nothing and Parse returns that status.
 * FormatToBuffer and ParseSeconds build on those two. Parse completes a lone date or a lone time
 * from the current moment, while a combined text is taken as read.
 */
#include "processor/date_format_icu.h"

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace Processor {

namespace {

// For the fixed style medium is only a starting point, as MakeFormat replaces the pattern
// afterwards.
icu::DateFormat::EStyle IcuStyle(int32_t style) {
    switch (style) {
        case kDateStyleMedium:
        case kDateStyleFixed:
            return icu::DateFormat::kMedium;
        case kDateStyleLong:
            return icu::DateFormat::kLong;
        case kDateStyleFull:
            return icu::DateFormat::kFull;
        default:
            return icu::DateFormat::kShort;
    }
}

// Text in single quotes is literal in an ICU pattern, so it is written as it stands and expected
// again when parsing.
const char16_t* FixedPattern(int32_t kind) {
    switch (kind) {
        case DateFormatICU::kDate:
            return u"yyyy-MM-dd";
        case DateFormatICU::kTime:
            return u"HH:mm:ss 'UNC'";
        default:
            return u"yyyy-MM-dd HH:mm:ss 'UNC'";
    }
}

// The fields that a text of one kind gives; the others come from the current moment.
const std::initializer_list<UCalendarDateFields> kDateFields = {UCAL_ERA, UCAL_YEAR, UCAL_MONTH,
                                                                UCAL_DATE, UCAL_MILLISECOND};
// UCAL_MILLISECOND stands in both lists, so a completed date takes its milliseconds from the
// parsed text and not from the clock.
const std::initializer_list<UCalendarDateFields> kTimeFields = {UCAL_HOUR_OF_DAY, UCAL_MINUTE,
                                                                UCAL_SECOND, UCAL_MILLISECOND};

// The format is null exactly when the status is a failure.
struct MadeFormat {
    std::unique_ptr<icu::DateFormat> format;
    UErrorCode status;
};

MadeFormat MakeFormat(int32_t kind, int32_t style) {
    const icu::DateFormat::EStyle icu_style = IcuStyle(style);
    std::unique_ptr<icu::DateFormat> format(
        kind == DateFormatICU::kDate ? icu::DateFormat::createDateInstance(icu_style)
        : kind == DateFormatICU::kTime
            ? icu::DateFormat::createTimeInstance(icu_style)
            : icu::DateFormat::createDateTimeInstance(icu_style, icu::DateFormat::kMedium));
    if (format == nullptr) return {nullptr, U_MEMORY_ALLOCATION_ERROR};
    if (style == kDateStyleFixed) {
        // Patterns can be set only on a SimpleDateFormat, and ICU's factories promise just the
        // base class, so another type is reported as unsupported.
        auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
        if (simple == nullptr) return {nullptr, U_UNSUPPORTED_ERROR};
        simple->applyPattern(FixedPattern(kind));
        // The fixed style shows Coordinated Universal Time through the format's own zone, so
        // the date itself is never shifted.
        simple->setTimeZone(*icu::TimeZone::getGMT());
    }
    return {std::move(format), U_ZERO_ERROR};
}

}  // namespace

DateFormatICU::DateFormatICU(int32_t kind, int32_t style)
    : creation_status_(U_ZERO_ERROR), kind_(kind), style_(style) {
    MadeFormat made = MakeFormat(kind, style);
    format_ = std::move(made.format);
    creation_status_ = made.status;
}

DateFormatICU::DateFormatICU(int32_t kind, int32_t style, std::unique_ptr<icu::DateFormat> format,
                             UErrorCode creationStatus)
    : format_(std::move(format)), creation_status_(creationStatus), kind_(kind), style_(style) {
    // Tests the member, since the parameter has been moved from. Without this correction Parse
    // could return a success status while leaving the date unwritten.
    if (format_ == nullptr && U_SUCCESS(creation_status_))
        creation_status_ = U_MEMORY_ALLOCATION_ERROR;
}

int32_t DateFormatICU::Format(String& out, const UDate& date) const {
    if (format_ == nullptr) return 0;
    format_->format(date, out);
    return out.length();
}

int32_t DateFormatICU::FormatToBuffer(UChar* dst, size_t capacity, const UDate& date) const {
    String text;
    const int32_t length = Format(text, date);
    // With ten units of text and a capacity of four, four are copied and ten returned, so a caller
    // can tell that the text was cut.
    std::copy_n(text.getBuffer(), std::min<size_t>(capacity, static_cast<size_t>(length)), dst);
    return length;
}

UErrorCode DateFormatICU::Parse(const String& text, UDate& date) const {
    if (format_ == nullptr) return creation_status_;
    UErrorCode status = U_ZERO_ERROR;
    const UDate parsed = format_->parse(text, status);
    // Stricter than the U_FAILURE tests below: an ICU warning ends the call here too.
    if (status != U_ZERO_ERROR) return status;
    if (kind_ != kDate && kind_ != kTime) {
        date = parsed;
        return U_ZERO_ERROR;
    }
    // The fields that the text gave, read in the format's own zone, replace those of the
    // current moment in the default zone: a date gets the current time of day, a time today.
    std::unique_ptr<icu::Calendar> read(format_->getCalendar()->clone());
    // The current moment supplies what the text lacks: a text for 5 March, parsed at 14:30:10,
    // gives 5 March at 14:30:10.
    std::unique_ptr<icu::Calendar> now(icu::Calendar::createInstance(status));
    if (U_FAILURE(status)) return status;
    if (read == nullptr || now == nullptr) return U_MEMORY_ALLOCATION_ERROR;
    read->setTime(parsed, status);
    // ICU calls given a failed status do nothing and leave it set, so one test after getTime
    // covers setTime and the whole loop.
    for (UCalendarDateFields field : kind_ == kDate ? kDateFields : kTimeFields)
        now->set(field, read->get(field, status));
    const UDate completed = now->getTime(status);
    if (U_FAILURE(status)) return status;
    // Assigned only after the last check, so a failure leaves the caller's value untouched.
    date = completed;
    return U_ZERO_ERROR;
}

UErrorCode DateFormatICU::ParseSeconds(const String& text, int64_t& seconds) const {
    UDate date = 0;
    const UErrorCode status = Parse(text, date);
    // The cast drops the fraction: -1500 milliseconds give -1, not -2. On failure seconds keeps
    // its value.
    if (status == U_ZERO_ERROR) seconds = static_cast<int64_t>(date / 1000);
    return status;
}

// The three makers return an object even when ICU gave no format; the failure shows up later as
// the status of Parse.
std::unique_ptr<DateFormat> CreateDateTimeFormat(int32_t style) {
    return std::make_unique<DateFormatICU>(DateFormatICU::kDateTime, style);
}

std::unique_ptr<DateFormat> CreateDateFormat(int32_t style) {
    return std::make_unique<DateFormatICU>(DateFormatICU::kDate, style);
}

std::unique_ptr<DateFormat> CreateTimeFormat(int32_t style) {
    return std::make_unique<DateFormatICU>(DateFormatICU::kTime, style);
}

}  // namespace Processor
