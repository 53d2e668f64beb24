/*
 * Tests a moment against the daily window opened on its own date and against the one opened a day
 * earlier, then applies the mask's inversion bit and weekday bits.
 */
#include "schedule/linux/lib/time_window.h"

namespace {

constexpr uint8_t kInvertedWindow = 0x80;

// Whether `now` lies within the window that opens at `start`.
bool Within(const SchedTime& start, uint32_t duration, const SchedTime& now) {
    // Both ends belong to the window, so a duration of 0 still covers its opening second.
    SchedTime end = start;
    end.AddSeconds(duration);
    return start.IsValid() && end.IsValid() && now.GetSeconds() >= start.GetSeconds() &&
           now.GetSeconds() <= end.GetSeconds();
}

}  // namespace

bool OutsideTimeWindow(const task_parameters& task, const SchedTime& now) {
    const tm& today = now.GetTm();
    const SchedDate date{static_cast<uint8_t>(today.tm_mday),
                         static_cast<uint8_t>(today.tm_mon + 1),
                         static_cast<uint16_t>(today.tm_year + 1900)};
    SchedTime start((task.FlagsEx & kTaskExWindowUtc) != 0);
    start.SetTimeOfDay(task.RecurringTimeIntervalStart, date);
    SchedTime end = start;
    end.AddSeconds(task.RecurringTimeIntervalDuration);
    if (!start.IsValid() || !end.IsValid()) return true;
    // Yesterday's window reaches into today when it crosses midnight.
    SchedTime yesterday = start;
    // With a start of 22:00 and 14,400 seconds, 01:00 misses today's window but lies in
    // yesterday's, which closes at 02:00.
    yesterday.AddDays(-1);
    const uint32_t duration = task.RecurringTimeIntervalDuration;
    const bool inside = Within(start, duration, now) || Within(yesterday, duration, now);
    const uint8_t mask = task.DayMaskForTimeIntervalCondition;
    if (inside == ((mask & kInvertedWindow) != 0)) return true;
    // The weekday is that of `now`, even when the window opened the day before.
    return (mask & (1u << today.tm_wday)) != 0;
}
