/*
 * Keeps a count of seconds and its broken-down fields in step, with the seconds as the leading
 * form. Changes to the seconds go through SetSeconds, which refills the fields by BreakDown.
 * Changes to the fields go through Normalize and SetCivilSeconds, which work out the seconds and
 * then take the same path. Failures on these paths end in Invalidate.
 */
#include "schedule/linux/lib/sched_time.h"

#include <cstdio>
#include <cstring>

#include "schedule/linux/lib/civil_time.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

SchedTime::SchedTime(bool utc) : utc_(utc) { std::memset(&time_, 0, sizeof time_); }

void SchedTime::Invalidate() {
    std::memset(&time_, 0, sizeof time_);
    seconds_ = 0;
    valid_ = false;
}

void SchedTime::Refresh() {
    if (valid_) BreakDown();
}

void SchedTime::BreakDown() {
    const time_t at = static_cast<time_t>(seconds_);
    tm broken{};
    if ((utc_ ? gmtime_r(&at, &broken) : localtime_r(&at, &broken)) == nullptr) {
        Invalidate();
        return;
    }
    time_ = broken;
    valid_ = true;
}

void SchedTime::Normalize() {
    // The fields as if they were UTC, with the month carried into the year first.
    const int64_t months = static_cast<int64_t>(time_.tm_year) * 12 + time_.tm_mon;
    // Floor division also carries negative months: year 124 with month -1 is 1487 months, giving
    // 2023 and month 12.
    const int64_t year = 1900 + FloorDiv(months, 12);
    const auto month = static_cast<unsigned>(FloorMod(months, 12) + 1);
    const int64_t civil = DaysFromCivil(year, month, time_.tm_mday) * kSecondsPerDay +
                          static_cast<int64_t>(time_.tm_hour) * 3600 +
                          static_cast<int64_t>(time_.tm_min) * 60 + time_.tm_sec;
    SetCivilSeconds(civil);
}

void SchedTime::SetCivilSeconds(int64_t civil) {
    int64_t seconds = civil;
    if (!utc_ && !LocalToSeconds(civil, seconds)) {
        Invalidate();
        return;
    }
    SetSeconds(seconds);
}

void SchedTime::SetNow() { SetSeconds(GetSchedulerTime()); }

void SchedTime::SetSeconds(int64_t seconds) {
    // Times before 1970 therefore count as invalid, also when AddSeconds or AddDays steps back
    // past zero.
    if (seconds < 0) {
        Invalidate();
        return;
    }
    seconds_ = seconds;
    BreakDown();
}

void SchedTime::AddSeconds(int64_t seconds) {
    if (valid_) SetSeconds(seconds_ + seconds);
}

void SchedTime::AddDays(int32_t days) {
    if (!valid_) return;
    const int64_t offset = UtcOffset();
    SetSeconds(seconds_ + static_cast<int64_t>(days) * kSecondsPerDay);
    // If noon at UTC+1 lands on 13:00 at UTC+2, the offsets are -3600 before and -7200 after, so
    // 3600 seconds come off and noon is restored.
    if (valid_ && !utc_ && UtcOffset() != offset) SetSeconds(seconds_ + UtcOffset() - offset);
}

void SchedTime::SetTimeOfDay(const SchedTimeOfDay& time) {
    if (!valid_) return;
    time_.tm_sec = time.Second;
    time_.tm_min = time.Minute;
    time_.tm_hour = time.Hour;
    Normalize();
}

void SchedTime::SetTimeOfDay(const SchedTimeOfDay& time, const SchedDate& date) {
    // The day is not checked against the month: 31 April passes, and Normalize moves it to 1 May.
    if (date.Day < 1 || date.Day > 31 || date.Month < 1 || date.Month > 12) {
        Invalidate();
        return;
    }
    // The old fields are dropped, so unlike the overload without a date this one also works on an
    // invalid record.
    std::memset(&time_, 0, sizeof time_);
    time_.tm_sec = time.Second;
    time_.tm_min = time.Minute;
    time_.tm_hour = time.Hour;
    time_.tm_mday = date.Day;
    time_.tm_mon = date.Month - 1;
    time_.tm_year = static_cast<int>(date.Year) - 1900;
    Normalize();
}

SchedTime SchedTime::InFrame(bool utc) const {
    SchedTime copy(utc);
    if (valid_) copy.SetSeconds(seconds_);
    return copy;
}

// tm_gmtoff counts seconds east of Greenwich, hence the sign: two hours east give -7200.
int64_t SchedTime::UtcOffset() const { return utc_ || !valid_ ? 0 : -time_.tm_gmtoff; }

std::string SchedTimeToText(const SchedTime& time) {
    const tm& t = time.GetTm();
    char text[64];
    // Numbers are not padded: Tuesday 5 March, 9:05 gives "3:5 9:5 Wday=2".
    std::snprintf(text, sizeof text, "%u:%u %u:%u Wday=%u", static_cast<uint8_t>(t.tm_mon + 1),
                  static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(t.tm_hour),
                  static_cast<uint8_t>(t.tm_min), static_cast<uint8_t>(t.tm_wday));
    return text;
}
