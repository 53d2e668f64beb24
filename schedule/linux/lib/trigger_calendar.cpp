/*
 * Decides which civil days a trigger's type, masks and intervals allow, and searches for the next
 * such day. The constructor fixes the frame, the bounds and the interval bases; the other methods
 * only read them and the task record, which is held by reference and must outlive the calendar.
 * DayQualifies is the rule for a single day. NextDay first turns away triggers that can match no
 * day, since the loops behind it rely on that to end, then computes daily triggers directly and
 * hands the others to NextWeekDay or NextMonthDay. Begin and End are applied by IsScheduled alone,
 * so a day from NextDay may lie outside them.
 */
#include "schedule/linux/lib/trigger_calendar.h"

#include "core/common/byte_order.h"
#include "schedule/linux/lib/civil_time.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Searches of monthly days give up after this many days, those of months by mask after ten
// years; the other monthly searches look at most at a full cycle of the calendar (400 years).
constexpr int64_t kMonthlyDaysSearch = 2928;
constexpr int kMonthsByMaskYears = 10;
constexpr int kMonthsSearched = 4800;

constexpr SchedTimeOfDay kStartOfDay = {0, 0, 0};
constexpr SchedTimeOfDay kEndOfDay = {59, 59, 23};

// The zero test comes first because 0 cannot divide. FloorMod keeps the pattern regular before the
// base too: a difference of -14 is on an interval of 7.
bool OnInterval(int64_t difference, uint32_t interval) {
    return interval == 0 || FloorMod(difference, interval) == 0;
}

// Weeks from Sunday 1970-01-04 to the Sunday on or before the day.
int64_t WeekIndex(int64_t day) { return FloorDiv(day - WeekdayFromDays(day) - 3, 7); }
// Day 3 is Sunday 1970-01-04, the start of week 0. Day 0, a Thursday, falls in week -1, whose
// Sunday is day -4.
int64_t WeekSunday(int64_t week) { return week * 7 + 3; }

// month 1-12 + 12 x years since 1900.
int64_t MonthIndex(const CivilDate& date) { return date.month + 12 * (date.year - 1900); }
// One is taken off before dividing so that December stays in its own year: index 852 gives 851,
// which is year 70 and month 11 from zero, so 1970-12-01.
int64_t MonthStart(int64_t month_index) {
    return DaysFromCivil(1900 + FloorDiv(month_index - 1, 12),
                         static_cast<unsigned>(FloorMod(month_index - 1, 12) + 1), 1);
}

bool Excludes(uint32_t mask, unsigned bit) { return ((mask >> bit) & 1) != 0; }

// Bit n excludes day n + 1; bit 31 the last day of the month.
bool DayByMask(uint32_t mask, unsigned day, unsigned last) {
    // Either bit is enough to let a day in. With the mask 0x7FFFFFFF only the last day of each
    // month qualifies, whatever its number.
    return !Excludes(mask, day - 1) || (day == last && !Excludes(mask, 31));
}

// Bits 0-3: the weeks from the month's start (days 29-31 have none); bits 4-7: those from its
// end (bit 4 the last seven days).
bool WeekByMask(uint8_t mask, unsigned day, unsigned last) {
    // A day can count from both ends: day 10 of a 31-day month is in week 1 from the start and
    // week 3 from the end, so it qualifies when bit 1 or bit 7 is clear. Day 29 of a 30-day month
    // has only bit 4.
    const unsigned from_start = (day - 1) / 7, from_end = (last - day) / 7;
    return (from_start <= 3 && !Excludes(mask, from_start)) ||
           (from_end <= 3 && !Excludes(mask, 4 + from_end));
}

// A day of the month that is a multiple of the step D + 1; every day when D + 1 is 0.
bool DayByStep(uint32_t step_less_one, unsigned day) {
    // A stored 9 gives days 10, 20 and 30; a stored 0xFFFFFFFF wraps to 0.
    const uint32_t step = step_less_one + 1;
    return step == 0 || day % step == 0;
}

// No month has a day that is a multiple of more than 31, so NextDay can answer without searching.
bool StepTooLong(uint32_t step_less_one) {
    const uint32_t step = step_less_one + 1;
    return step != 0 && step > 31;
}

}  // namespace

TriggerCalendar::TriggerCalendar(const task_parameters& task)
    : task_(task), utc_((task.FlagsEx & kTaskExUtc) != 0), begin_(utc_), end_(utc_) {
    begin_.SetTimeOfDay(kStartOfDay, task.Begin);
    end_.SetTimeOfDay(kEndOfDay, task.End);
    SchedTime epoch(utc_);
    epoch.SetSeconds(0);
    const int64_t base = DayOf(begin_.IsValid() ? begin_ : epoch);
    // Without a Begin, daily intervals count from day 0, while weeks and months count from those
    // that hold second 0 in the trigger's frame.
    day_base_ = begin_.IsValid() ? base : 0;
    week_base_ = WeekIndex(base);
    month_base_ = MonthIndex(CivilFromDays(base));
    // The cast makes a stored 0xFFFF wrap to 0 instead of becoming 65,536. Types that keep masks
    // in these two bytes get a number here too, but their rules do not read it.
    interval_ = static_cast<uint16_t>(Common::LoadLe16(task.Extra) + 1);
}

int64_t TriggerCalendar::DayOf(const SchedTime& time) const {
    // The date has to be read in the trigger's frame, since one moment can fall on different dates
    // in UTC and local time.
    const SchedTime framed = time.IsUtc() == utc_ ? time : time.InFrame(utc_);
    const tm& t = framed.GetTm();
    return DaysFromCivil(static_cast<int64_t>(t.tm_year) + 1900,
                         static_cast<unsigned>(t.tm_mon + 1), t.tm_mday);
}

SchedTime TriggerCalendar::At(int64_t day, const SchedTimeOfDay& time) const {
    SchedTime at(utc_);
    at.SetCivilSeconds(day * kSecondsPerDay + time.Hour * 3600 + time.Minute * 60 + time.Second);
    return at;
}

bool TriggerCalendar::IsScheduled(const SchedTime& time) const {
    if (!time.IsValid()) return false;
    // Both bounds are inclusive, and an invalid one sets no limit.
    if (end_.IsValid() && end_.GetSeconds() < time.GetSeconds()) return false;
    if (begin_.IsValid() && begin_.GetSeconds() > time.GetSeconds()) return false;
    return DayQualifies(DayOf(time));
}

bool TriggerCalendar::DayQualifies(int64_t day) const {
    const uint8_t* extra = task_.Extra;
    const CivilDate date = CivilFromDays(day);
    const unsigned weekday = WeekdayFromDays(day);
    const unsigned last = DaysInMonth(date.year, date.month);
    switch (task_.Type) {
        case kTriggerDaily:
            return OnInterval(day - day_base_, interval_);
        case kTriggerWeekly:
            return !Excludes(extra[2], weekday) &&
                   OnInterval(WeekIndex(day) - week_base_, interval_);
        case kTriggerMonthlyDays:
            return DayByMask(Common::LoadLe32(extra), date.day, last) &&
                   MonthQualifies(MonthIndex(date));
        case kTriggerMonthlyWeekdays:
            return !Excludes(extra[0], weekday) && WeekByMask(extra[1], date.day, last) &&
                   MonthQualifies(MonthIndex(date));
        // Bytes 0 to 3 hold the month mask, or the interval in the first two. Bytes 4 to 7 hold
        // the day step or day mask, or the weekday mask in byte 4 with the week mask in byte 8.
        case kTriggerMonths: {
            // The month by the mask (sub-type 0x1) or on the interval, then the day.
            const uint8_t sub_type = extra[9];
            const uint32_t days = Common::LoadLe32(extra + 4);
            if (!MonthQualifies(MonthIndex(date))) return false;
            if ((sub_type & kMonthsByMask) != 0) return DayByStep(days, date.day);
            // The whole kMonthsWeekdays value must be present, not just part of it. NextDay makes
            // its choice in the same order, and the two must stay in step.
            if ((sub_type & kMonthsWeekdays) == kMonthsWeekdays)
                return WeekByMask(extra[8], date.day, last) && !Excludes(extra[4], weekday);
            if ((sub_type & kMonthsDayMask) != 0) return DayByMask(days, date.day, last);
            return DayByStep(days, date.day);
        }
        default:
            return true;
    }
}

bool TriggerCalendar::MonthQualifies(int64_t month_index) const {
    const uint8_t* extra = task_.Extra;
    const auto month = static_cast<unsigned>(FloorMod(month_index - 1, 12));  // 0-11
    switch (task_.Type) {
        case kTriggerMonthlyDays:
            return !Excludes(Common::LoadLe16(extra + 4), month);
        case kTriggerMonthlyWeekdays:
            return !Excludes(Common::LoadLe16(extra + 2), month);
        case kTriggerMonths:
            if ((extra[9] & kMonthsByMask) != 0) return !Excludes(Common::LoadLe32(extra), month);
            return OnInterval(month_index - month_base_, interval_);
        default:
            return true;
    }
}

int64_t TriggerCalendar::MonthSkip(int64_t month_index) const {
    // The jump lands on a month of the interval: with base 841, interval 3 and index 843 the
    // remainder is 2, so the next is 844. Other triggers move on by a single month.
    if (task_.Type == kTriggerMonths && (task_.Extra[9] & kMonthsByMask) == 0 && interval_ != 0)
        return MonthStart(month_index + interval_ - FloorMod(month_index - month_base_, interval_));
    return MonthStart(month_index + 1);
}

// Ends only if some weekday is allowed, which NextDay checks beforehand. Weeks off the interval
// are skipped in one jump to the Sunday of the next week on it; stepping past a Saturday brings
// the interval test round again.
std::optional<int64_t> TriggerCalendar::NextWeekDay(int64_t day) const {
    for (int64_t at = day + 1;;) {
        const int64_t week = WeekIndex(at);
        const int64_t off = interval_ == 0 ? 0 : FloorMod(week - week_base_, interval_);
        if (off != 0) {
            at = WeekSunday(week + interval_ - off);
            continue;
        }
        if (!Excludes(task_.Extra[2], WeekdayFromDays(at))) return at;
        ++at;
    }
}

std::optional<int64_t> TriggerCalendar::NextMonthDay(int64_t day) const {
    int64_t at = day + 1;
    // Only months that qualify count towards the limit. Skipped ones do not, so the caller must
    // have ruled out a mask that excludes all twelve months, or the loop would not end.
    for (int searched = 0; searched < kMonthsSearched;) {
        const CivilDate date = CivilFromDays(at);
        const int64_t month_index = MonthIndex(date);
        if (!MonthQualifies(month_index)) {
            at = MonthSkip(month_index);
            continue;
        }
        ++searched;
        const unsigned last = DaysInMonth(date.year, date.month);
        // `at` moves along with `d`, so after a month without a match it already stands on the
        // first day of the next one.
        for (unsigned d = date.day; d <= last; ++d, ++at)
            if (DayQualifies(at)) return at;
    }
    return std::nullopt;
}

std::optional<int64_t> TriggerCalendar::NextDay(int64_t day) const {
    const uint8_t* extra = task_.Extra;
    switch (task_.Type) {
        case kTriggerDaily:
            if (interval_ == 0) return day + 1;
            // Rounds up to the next day on the interval: with base 100, interval 7 and day 100
            // this is 101 + 6 = 107.
            return day + 1 + FloorMod(day_base_ - (day + 1), interval_);
        case kTriggerWeekly:
            // Bit 7 stands for no weekday and is masked off, so that seven excluded days are
            // recognised whether it is set or not.
            if ((extra[2] & 0x7f) == 0x7f) return std::nullopt;
            return NextWeekDay(day);
        case kTriggerMonthlyDays: {
            if (Common::LoadLe32(extra) == 0xFFFFFFFF ||
                (Common::LoadLe16(extra + 4) & 0xfff) == 0xfff)
                return std::nullopt;
            const std::optional<int64_t> found = NextMonthDay(day);
            // NextMonthDay knows nothing of this shorter limit, so it is applied to the day found.
            if (found && *found - day > kMonthlyDaysSearch) return std::nullopt;
            return found;
        }
        case kTriggerMonthlyWeekdays:
            if ((extra[0] & 0x7f) == 0x7f || (Common::LoadLe16(extra + 2) & 0xfff) == 0xfff ||
                extra[1] == 0xff)
                return std::nullopt;
            return NextMonthDay(day);
        case kTriggerMonths: {
            const uint8_t sub_type = extra[9];
            const uint32_t days = Common::LoadLe32(extra + 4);
            if ((sub_type & kMonthsByMask) != 0) {
                if (StepTooLong(days) || (Common::LoadLe32(extra) & 0xfff) == 0xfff)
                    return std::nullopt;
                const CivilDate date = CivilFromDays(day);
                const int64_t limit =
                    DaysFromCivil(date.year + kMonthsByMaskYears, date.month, date.day);
                const std::optional<int64_t> found = NextMonthDay(day);
                if (found && *found > limit) return std::nullopt;
                return found;
            }
            if ((sub_type & kMonthsWeekdays) == kMonthsWeekdays) {
                if ((extra[4] & 0x7f) == 0x7f || extra[8] == 0xff) return std::nullopt;
            } else if ((sub_type & kMonthsDayMask) != 0) {
                if (days == 0xFFFFFFFF) return std::nullopt;
            } else if (StepTooLong(days)) {
                return std::nullopt;
            }
            return NextMonthDay(day);
        }
        // Other types have no next day here, although DayQualifies accepts every day for them.
        default:
            return std::nullopt;
    }
}
