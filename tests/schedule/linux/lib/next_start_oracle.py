#!/usr/bin/env python3
"""Next start times of scheduler tasks, worked out apart from the C library.

The trigger rules are written here again, as plainly as they read: local civil dates are walked
one day at a time, and a date and time of day becomes a point in time through zoneinfo (the
first occurrence of a repeated local time, the offset before a change for a skipped one).

Input: one case per line, whitespace-separated integers after the zone name:
  zone flags flags_ex type time(h m s) begin(y m d) end(y m d) extra0..extra11
  time_interval end_time(h m s) last_changed(6) last_tried(6) last_run(6) last_exit(6)
  exit_code last_error previous_run(6) state extra_step extra_limit extra_count
  from until no_raise
where a stamp is y m d h m s (all zero for none), `from` and `until` are seconds since the
epoch (until -1 for none). Output: one line per case, the next start in seconds or -1.
"""

import calendar
import datetime as dt
import sys
from zoneinfo import ZoneInfo

EPOCH = dt.date(1970, 1, 1).toordinal()
UTC = dt.timezone.utc

ENABLED, ONCE, EXECUTED, TIME = 0x1, 0x4, 0x8, 0x10
EVENTS = 0x20 | 0x100 | 0x200 | 0x4000000
ONCE_DAY_RUN = 0x8000000
UTC_DATES = 0x40
MONTHLY_DAYS_SEARCH = 2928


def day_number(year, month, day):
    """Days from 1970-01-01; a day past the month's end counts on."""
    return dt.date(year, month, 1).toordinal() - EPOCH + day - 1


def date_of(day):
    return dt.date.fromordinal(day + EPOCH)


def instant(zone, day, hour, minute, second):
    d = date_of(day)
    return int(dt.datetime(d.year, d.month, d.day, hour, minute, second, tzinfo=zone).timestamp())


def day_of(zone, seconds):
    return dt.datetime.fromtimestamp(seconds, zone).date().toordinal() - EPOCH


def bit(mask, n):
    return (mask >> n) & 1 == 1


def le16(extra, at):
    return extra[at] | extra[at + 1] << 8


def le32(extra, at):
    return le16(extra, at) | le16(extra, at + 2) << 16


def weekday(day):
    return (date_of(day).weekday() + 1) % 7  # Sunday 0


def week_index(day):
    return (day - weekday(day) - 3) // 7  # weeks from Sunday 1970-01-04


def month_index(day):
    d = date_of(day)
    return d.month + 12 * (d.year - 1900)


def on_interval(difference, n):
    return n == 0 or difference % n == 0


def day_by_mask(mask, day, last):
    return not bit(mask, day - 1) or (day == last and not bit(mask, 31))


def week_by_mask(mask, day, last):
    from_start, from_end = (day - 1) // 7, (last - day) // 7
    return (from_start <= 3 and not bit(mask, from_start)) or (
        from_end <= 3 and not bit(mask, 4 + from_end))


def day_by_step(step_less_one, day):
    step = (step_less_one + 1) & 0xFFFFFFFF
    return step == 0 or day % step == 0


def step_too_long(step_less_one):
    step = (step_less_one + 1) & 0xFFFFFFFF
    return step != 0 and step > 31


class Task:
    def __init__(self, numbers):
        it = iter(numbers)

        def take(count=1):
            values = [next(it) for _ in range(count)]
            return values if count > 1 else values[0]

        self.flags, self.flags_ex, self.type = take(), take(), take()
        self.time = take(3)
        self.begin, self.end = take(3), take(3)
        self.extra = take(12)
        self.time_interval = take()
        self.end_time = take(3)
        self.last_changed, self.last_tried = take(6), take(6)
        self.last_run, self.last_exit = take(6), take(6)
        self.exit_code, self.last_error = take(), take()
        self.previous_run = take(6)
        self.state, self.extra_step, self.extra_limit, self.extra_count = take(4)
        self.from_seconds, self.until, self.no_raise = take(3)


def stamp_seconds(local, stamp):
    year, month, day, hour, minute, second = stamp
    if not (1 <= day <= 31 and 1 <= month <= 12):
        return None
    seconds = instant(local, day_number(year, month, day), hour, minute, second)
    return seconds if seconds >= 0 else None


def date_seconds(frame, date, hms):
    year, month, day = date
    if not (1 <= day <= 31 and 1 <= month <= 12):
        return None
    seconds = instant(frame, day_number(year, month, day), *hms)
    return seconds if seconds >= 0 else None


def last_successful(task, local):
    last = stamp_seconds(local, task.last_run)
    previous = stamp_seconds(local, task.previous_run)
    exit_year, exit_month, exit_day = task.last_exit[:3]
    succeeded = (task.last_error == 0 and 1 <= exit_day <= 31 and 1 <= exit_month <= 12
                 and task.exit_code == 0)
    later = last is not None and (previous is None or last > previous)
    return last if succeeded and later else previous


class Calendar:
    def __init__(self, task, frame):
        self.task, self.frame = task, frame
        self.begin = date_seconds(frame, task.begin, (0, 0, 0))
        self.end = date_seconds(frame, task.end, (23, 59, 59))
        base = day_of(frame, self.begin if self.begin is not None else 0)
        self.day_base = base if self.begin is not None else 0
        self.week_base = week_index(base)
        self.month_base = month_index(base)
        self.n = (le16(task.extra, 0) + 1) & 0xFFFF

    def at(self, day, hms):
        return instant(self.frame, day, *hms)

    def day(self, seconds):
        return day_of(self.frame, seconds)

    def scheduled(self, seconds):
        if self.end is not None and self.end < seconds:
            return False
        if self.begin is not None and self.begin > seconds:
            return False
        return self.qualifies(self.day(seconds))

    def qualifies(self, day):
        extra, n = self.task.extra, self.n
        date = date_of(day)
        last = calendar.monthrange(date.year, date.month)[1]
        month = date.month - 1
        kind = self.task.type
        if kind == 0:
            return on_interval(day - self.day_base, n)
        if kind == 1:
            return not bit(extra[2], weekday(day)) and on_interval(
                week_index(day) - self.week_base, n)
        if kind == 2:
            return day_by_mask(le32(extra, 0), date.day, last) and not bit(le16(extra, 4), month)
        if kind == 3:
            return (not bit(extra[0], weekday(day)) and week_by_mask(extra[1], date.day, last)
                    and not bit(le16(extra, 2), month))
        if kind == 4:
            sub_type, days = extra[9], le32(extra, 4)
            if sub_type & 0x1:
                return not bit(le32(extra, 0), month) and day_by_step(days, date.day)
            if not on_interval(month_index(day) - self.month_base, n):
                return False
            if sub_type & 0x6 == 0x6:
                return week_by_mask(extra[8], date.day, last) and not bit(extra[4], weekday(day))
            if sub_type & 0x2:
                return day_by_mask(days, date.day, last)
            return day_by_step(days, date.day)
        return True

    def excludes_everything(self):
        extra, kind = self.task.extra, self.task.type
        if kind == 1:
            return extra[2] & 0x7f == 0x7f
        if kind == 2:
            return le32(extra, 0) == 0xFFFFFFFF or le16(extra, 4) & 0xfff == 0xfff
        if kind == 3:
            return (extra[0] & 0x7f == 0x7f or le16(extra, 2) & 0xfff == 0xfff
                    or extra[1] == 0xff)
        if kind == 4:
            sub_type, days = extra[9], le32(extra, 4)
            if sub_type & 0x1:
                return step_too_long(days) or le32(extra, 0) & 0xfff == 0xfff
            if sub_type & 0x6 == 0x6:
                return extra[4] & 0x7f == 0x7f or extra[8] == 0xff
            if sub_type & 0x2:
                return days == 0xFFFFFFFF
            return step_too_long(days)
        return False

    def next_day(self, start, stop):
        """The first qualifying day after `start`; None when there is none up to `stop`."""
        if self.excludes_everything():
            return None
        limit = stop
        if self.task.type == 2:
            limit = min(limit, start + MONTHLY_DAYS_SEARCH)
        if self.task.type == 4 and self.task.extra[9] & 0x1:
            d = date_of(start)
            limit = min(limit, day_number(d.year + 10, d.month, d.day))
        day = start + 1
        while day <= limit:
            if self.qualifies(day):
                return day
            day += 1
        return None


def repeated_start(cal, task, reference):
    day = cal.day(reference)
    start = cal.at(day, task.time)
    end = cal.at(day, task.end_time)
    if reference >= start:
        interval = task.time_interval
        start += interval * ((reference - start) // interval + 1)
    return start if start < end else None


def next_day_start(cal, task, time, reference, stop_day):
    if (task.time_interval != 0 and task.flags & EVENTS == 0 and cal.scheduled(reference)):
        repeat = repeated_start(cal, task, reference)
        if repeat is not None and cal.day(repeat) == cal.day(reference):
            return repeat
    if task.type > 4:
        return time
    day = cal.day(reference)
    if task.type == 0:
        today = cal.at(day, task.time)
        last = last_successful(task, cal.local)
        if reference < today and last is not None and last < reference:
            if on_interval(day - cal.day(last), cal.n):
                return today
    found = cal.next_day(day, stop_day)
    return None if found is None else cal.at(found, task.time)


def next_start(task, local):
    frame = UTC if task.flags_ex & UTC_DATES else local
    cal = Calendar(task, frame)
    cal.local = local
    flags, state = task.flags, task.state
    if not flags & ENABLED or (flags & ONCE and flags & EXECUTED):
        return None
    extra = task.extra_step != 0 and task.extra_count < task.extra_limit and state == 0
    if not flags & TIME and not extra:
        return None
    start_from = task.from_seconds
    changed = stamp_seconds(local, task.last_changed)
    tried = stamp_seconds(local, task.last_tried)
    reference = changed if tried is None else tried if changed is None else max(changed, tried)
    if flags & ONCE and state != 0:
        return None
    if (flags & ONCE_DAY_RUN and state != 0 and reference is not None
            and cal.day(reference) == cal.day(start_from)):
        return None
    candidate = start_from
    if cal.begin is not None and cal.begin > candidate:
        candidate = cal.begin
    bounds = [b for b in (cal.end, None if task.until < 0 else task.until) if b is not None]
    bound = min(bounds) if bounds else None
    stop_day = cal.day(bound) + 1 if bound is not None else None
    out = None
    if flags & TIME:
        if reference is not None and reference > candidate:
            candidate = reference
        out = cal.at(cal.day(candidate), task.time)
        if flags & ONCE_DAY_RUN:
            last = last_successful(task, local)
            if last is not None and cal.day(last) == cal.day(out):
                return None
        if not (out > start_from and cal.scheduled(out)):
            out = next_day_start(cal, task, out, candidate, stop_day)
        if out is not None and bound is not None and out > bound:
            out = None
    if extra:
        alternative = last_successful(task, local)
        if alternative is None:
            return out
        alternative += task.extra_step
        if not task.no_raise and alternative < start_from:
            alternative = start_from
        if bound is not None and alternative > bound:
            return out
        if out is not None and alternative >= out:
            return out
        out = alternative
    return out


def main():
    zones = {}
    out = []
    with open(sys.argv[1]) as cases:
        for line in cases:
            words = line.split()
            if not words:
                continue
            zone = zones.setdefault(words[0], ZoneInfo(words[0]))
            task = Task(int(word) for word in words[1:])
            if task.until < 0 and date_seconds(UTC, task.end, (0, 0, 0)) is None:
                raise SystemExit("a case without a bound: " + line)
            result = next_start(task, zone)
            out.append(str(-1 if result is None else result))
    print("\n".join(out))


if __name__ == "__main__":
    main()
