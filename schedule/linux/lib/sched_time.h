// SchedTime: a point in time with its broken-down form kept in step, in local time or in UTC.
// An invalid record has every field but the UTC flag cleared, and the arithmetic leaves an
// invalid record invalid.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "schedule/linux/lib/scheduler_clock.h"

class SchedTime {
public:
    // Cleared and invalid.
    explicit SchedTime(bool utc = false);

    bool IsValid() const { return valid_; }
    bool IsUtc() const { return utc_; }
    int64_t GetSeconds() const { return seconds_; }
    const tm& GetTm() const { return time_; }

    // The broken-down fields from the seconds (UTC or local time).
    void Refresh();
    // The seconds from the broken-down fields, which may lie out of their ranges (the date and
    // time move on as the calendar does), then Refresh. A local time that occurs twice is its
    // first occurrence; one that a change skips moves on by the length of the skip.
    void Normalize();
    // The clock's now.
    void SetNow();
    // A point in time; negative invalidates.
    void SetSeconds(int64_t seconds);
    // A date and time of day of the record's frame, given as the seconds they would be in UTC;
    // local times as Normalize reads them.
    void SetCivilSeconds(int64_t civil);
    void AddSeconds(int64_t seconds);
    // n days on; a local record whose UTC offset changes on the way keeps its wall-clock time
    // when the day has it.
    void AddDays(int32_t days);
    // The time of day of the record's date; with a date (day 1-31, month 1-12, else invalid)
    // the whole record.
    void SetTimeOfDay(const SchedTimeOfDay& time);
    void SetTimeOfDay(const SchedTimeOfDay& time, const SchedDate& date);
    // The same point in time broken down in UTC or in local time.
    SchedTime InFrame(bool utc) const;
    // Seconds to add to the local time to get UTC: negative east of Greenwich, 0 for UTC.
    int64_t UtcOffset() const;

    void Invalidate();

private:
    // The broken-down fields from the seconds; valid unless the C library fails.
    void BreakDown();

    tm time_;
    int64_t seconds_ = 0;
    bool valid_ = false;
    bool utc_;
};

// "<month>:<day> <hour>:<minute> Wday=<weekday>" (month 1-12, weekday 0 = Sunday), as the log
// writes start times.
std::string SchedTimeToText(const SchedTime& time);
