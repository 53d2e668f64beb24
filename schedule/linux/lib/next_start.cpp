/*
 * Works out the next start of a task as a time, or an invalid time when there is none.
 * GetNextStartTime first rules out tasks that may not start, then tries the task's time of day on
 * one day, turns to NextDayStart when that does not serve, and lastly lets an extra start win if
 * it comes earlier. A calendar built from the task supplies day numbers, the Begin and End limits
 * and the choice between UTC and local time.
 */
#include "schedule/linux/lib/next_start.h"

#include <optional>

#include "schedule/linux/lib/task_times.h"
#include "schedule/linux/lib/trigger_calendar.h"

namespace {

// Tasks of these kinds start by their event and never repeat within a day.
constexpr uint32_t kEventFlags = kTaskStartup | kTaskShutdown | kTaskLogon | kTaskReboot;

// Strict: equal times are not earlier, so a start that falls on the reference itself counts as
// past and the next one is taken.
bool Earlier(const SchedTime& a, const SchedTime& b) { return a.GetSeconds() < b.GetSeconds(); }

// The repeat of a task with a TimeInterval that follows `reference` on its day: the day's start
// when the reference lies before it, else the next whole interval after it; only before the
// day's EndTime.
SchedTime RepeatedStart(const TriggerCalendar& calendar, const task_parameters& task,
                        const SchedTime& reference) {
    const int64_t day = calendar.DayOf(reference);
    SchedTime start = calendar.At(day, task.Time);
    const SchedTime end = calendar.At(day, task.EndTime);
    if (!start.IsValid() || !end.IsValid()) return SchedTime(calendar.IsUtc());
    if (!Earlier(reference, start)) {
        const int64_t interval = task.TimeInterval;
        // Division drops the part interval and the + 1 moves strictly past the reference. With a
        // start at 08:00 and an interval of 600, a reference of 08:25 gives 1500 / 600 + 1 = 3
        // intervals, so 08:30; 08:20 gives 08:30 as well. The interval must not be 0, which the
        // caller checks.
        start.AddSeconds(interval * ((reference.GetSeconds() - start.GetSeconds()) / interval + 1));
    }
    // EndTime is exclusive: a repeat that falls exactly on it is dropped.
    if (!start.IsValid() || !Earlier(start, end)) return SchedTime(calendar.IsUtc());
    return start;
}

void NextDayStart(const TriggerCalendar& calendar, const task_parameters& task, SchedTime& time,
                  const SchedTime& reference_in) {
    const SchedTime reference = reference_in.InFrame(calendar.IsUtc());
    if (!reference.IsValid()) {
        time = SchedTime(calendar.IsUtc());
        return;
    }
    if (task.TimeInterval != 0 && (task.Flags & kEventFlags) == 0 &&
        calendar.IsScheduled(reference)) {
        const SchedTime repeat = RepeatedStart(calendar, task, reference);
        if (repeat.IsValid() && calendar.DayOf(repeat) == calendar.DayOf(reference)) {
            time = repeat;
            return;
        }
    }
    if (task.Type > kTriggerMonths) return;
    const int64_t day = calendar.DayOf(reference);
    if (task.Type == kTriggerDaily) {
        // Today's start still ahead of the reference counts when it lies a whole number of
        // intervals after the last successful start.
        const SchedTime today = calendar.At(day, task.Time);
        const SchedTime last = GetLastSuccessfulStart(task).InFrame(calendar.IsUtc());
        if (today.IsValid() && Earlier(reference, today) && last.IsValid() &&
            Earlier(last, reference)) {
            // With an interval of 3 and the last success on day 100, day 106 counts (6 % 3 is 0)
            // and day 107 is left to NextDay. An interval of 0 accepts the day and is tested
            // first, to keep it out of the division.
            const int64_t apart = day - calendar.DayOf(last);
            const uint32_t n = calendar.Interval();
            if (n == 0 || (apart >= 0 && apart % n == 0)) {
                time = today;
                return;
            }
        }
    }
    const std::optional<int64_t> next = calendar.NextDay(day);
    time = next ? calendar.At(*next, task.Time) : SchedTime(calendar.IsUtc());
}

}  // namespace

bool IsScheduledDay(const task_parameters& task, const SchedTime& time) {
    return TriggerCalendar(task).IsScheduled(time);
}

void GetNextDayStart(const task_parameters& task, SchedTime& time, const SchedTime& reference) {
    NextDayStart(TriggerCalendar(task), task, time, reference);
}

void GetNextStartTime(const task_parameters& task, const SchedTime& from_in, const SchedTime& until,
                      bool no_raise, SchedTime& out) {
    const TriggerCalendar calendar(task);
    const bool utc = calendar.IsUtc();
    // Invalid from the outset, so that the early returns below report no start.
    out = SchedTime(utc);
    if ((task.Flags & kTaskEnabled) == 0) return;
    if ((task.Flags & kTaskOnce) != 0 && (task.Flags & kTaskExecuted) != 0) return;
    const uint8_t state = task.ReadOnly.State;
    const bool extra = task.ExtraStep != 0 && task.ExtraCount < task.ExtraLimit && state == 0;
    // A task without kTaskTime goes on only for the sake of an extra start.
    if ((task.Flags & kTaskTime) == 0 && !extra) return;
    const SchedTime from = from_in.InFrame(utc);
    if (!from.IsValid()) return;

    const SchedTime reference = GetReferenceTime(task).InFrame(utc);
    if ((task.Flags & kTaskOnce) != 0 && state != 0) return;
    if ((task.Flags & kTaskOnceDayRun) != 0 && state != 0 && reference.IsValid() &&
        calendar.DayOf(reference) == calendar.DayOf(from))
        return;

    SchedTime candidate = from;
    if (calendar.Begin().IsValid() && Earlier(candidate, calendar.Begin()))
        candidate = calendar.Begin();
    SchedTime bound = calendar.End();
    if (until.IsValid() && (!bound.IsValid() || Earlier(until, bound))) bound = until;

    if ((task.Flags & kTaskTime) != 0) {
        // The search begins at the latest of `from`, Begin and the reference, so a start already
        // accounted for is not offered again.
        if (reference.IsValid() && Earlier(candidate, reference)) candidate = reference;
        out = calendar.At(calendar.DayOf(candidate), task.Time);
        if ((task.Flags & kTaskOnceDayRun) != 0) {
            const SchedTime last = GetLastSuccessfulStart(task);
            if (last.IsValid() && out.IsValid() && calendar.DayOf(last) == calendar.DayOf(out)) {
                out = SchedTime(utc);
                return;
            }
        }
        // At 10:00 a task set for 09:00 has missed this day's start, so the search goes on from
        // the candidate, to a repeat or a later day.
        if (!out.IsValid() || !Earlier(from, out) || !calendar.IsScheduled(out))
            NextDayStart(calendar, task, out, candidate);
        // The bound is inclusive: a start equal to it stays.
        if (out.IsValid() && bound.IsValid() && Earlier(bound, out)) out = SchedTime(utc);
    }

    if (extra) {
        SchedTime alternative = GetLastSuccessfulStart(task).InFrame(utc);
        if (!alternative.IsValid()) return;
        // A last success at 12:00 with an ExtraStep of 300 gives 12:05. The returns below leave
        // `out` with the timed start found above, which also wins a tie.
        alternative.AddSeconds(task.ExtraStep);
        if (!no_raise && Earlier(alternative, from)) alternative = from;
        if (bound.IsValid() && Earlier(bound, alternative)) return;
        if (out.IsValid() && !Earlier(alternative, out)) return;
        out = alternative;
    }
}
