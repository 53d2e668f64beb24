/*
 * Turns the date and time stamps of a task's run state into comparable times. An unset stamp shows
 * as an invalid time, so callers must check IsValid.
 */
#include "schedule/linux/lib/task_times.h"

SchedTime StampTime(const SchedTimeStamp& stamp) {
    SchedTime time(false);
    time.SetTimeOfDay(stamp.Time, stamp.Date);
    return time;
}

SchedTime GetReferenceTime(const task_parameters& task) {
    const SchedTime changed = StampTime(task.ReadOnly.LastChanged);
    const SchedTime tried = StampTime(task.ReadOnly.LastTried);
    if (!tried.IsValid()) return changed;
    if (!changed.IsValid()) return tried;
    // When both times are equal, the change time is answered.
    return tried.GetSeconds() > changed.GetSeconds() ? tried : changed;
}

SchedTime GetLastTriedTime(const task_parameters& task) {
    return StampTime(task.ReadOnly.LastTried);
}

SchedTime GetLastSuccessfulStart(const task_parameters& task) {
    const task_run_state& state = task.ReadOnly;
    const SchedTime last = StampTime(state.Last.Run);
    const SchedTime previous = StampTime(state.PreviousSuccessful.Run);
    const SchedDate exit = state.Last.Exit.Date;
    // A zero Day or Month fails the range check, so an exit code of 0 without an exit date is no
    // success.
    const bool succeeded = state.LastError == 0 && exit.Day >= 1 && exit.Day <= 31 &&
                           exit.Month >= 1 && exit.Month <= 12 && state.Last.ExitCode == 0;
    const bool later =
        last.IsValid() && (!previous.IsValid() || last.GetSeconds() > previous.GetSeconds());
    // Falls back to the previous successful run, which may itself be invalid.
    return succeeded && later ? last : previous;
}
