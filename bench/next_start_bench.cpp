// The next start of 10,000 triggers of every type (daily, weekly, monthly on days, monthly on
// weekdays, every N months with each sub-type) from fixed points, in three zones, beside a
// straightforward reference: a walk over the local dates one day at a time with mktime that
// applies the trigger's masks and intervals directly. Both give the same answers, checked
// outside the timing. Goal: a ratio of at most 1.5 in every zone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "bench/bench_rounds.h"
#include "core/common/byte_order.h"
#include "schedule/linux/lib/next_start.h"
#include "schedule/linux/lib/task_record.h"

namespace {

// Generates a fixed pseudo-random set of triggers for each zone, gets each one's next start from
// GetNextStartTime and from the Reference day walk, and stops at the first difference before
// timing the two. MakeTask writes the raw Extra bytes and Reference::Qualifies reads them back, so
// the two must agree on the layout of each type. The process's TZ setting is shared state: it has
// to be set before the triggers are built and the walk runs.
constexpr int kTriggers = 10000;
const char* const kZones[] = {"Europe/Berlin", "America/New_York", "Asia/Kolkata"};

// One test case; `from` and `from_seconds` are the same moment, converted ahead so that the
// conversion stays out of the timing.
struct Trigger {
    task_parameters task;
    SchedTime from;
    time_t from_seconds;
};

uint32_t Le32(const uint8_t* at) { return Common::LoadLe32(at); }
uint16_t Le16(const uint8_t* at) { return Common::LoadLe16(at); }
// `n` must be 0 to 31, or the shift is undefined. In the trigger masks a set bit excludes, so
// callers test for a clear one.
bool Bit(uint32_t mask, int n) { return ((mask >> n) & 1) != 0; }

// Rounds down where C++ division rounds towards zero: -1 by 7 gives -1, not 0, and FloorMod then
// gives 6. Week numbers before the epoch stay in order this way.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// The days from 1970-01-01 to a date, from timegm.
int64_t CivilDay(int year, int month, int day) {
    tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    // timegm works in UTC, so midnight is an exact multiple of 86400 whatever TZ says.
    return static_cast<int64_t>(timegm(&date)) / 86400;
}

// timegm normalizes day 0 to the last day of the month before: for February 2024 it gets March 0
// and leaves 29. December works too, as month 12 rolls over into January.
int DaysInMonth(int year, int month) {
    tm next{};
    next.tm_year = year - 1900;
    next.tm_mon = month;  // the next month's day 0
    timegm(&next);
    return next.tm_mday;
}

// The trigger's rules applied to one local date (tm fields as mktime leaves them).
struct Reference {
    // Only a reference, so the trigger's task must outlive this object and stay where it is.
    const task_parameters& task;
    int64_t day_base, week_base, month_base;
    uint32_t n;

    explicit Reference(const task_parameters& t) : task(t) {
        day_base = CivilDay(t.Begin.Year, t.Begin.Month, t.Begin.Day);
        const int64_t begin_weekday = FloorMod(day_base + 4, 7);
        // Day 0 was a Thursday, hence the 4 above, and the first Sunday was day 3. Weeks run from
        // Sunday and are numbered from that one: day 0 gives (0 - 4 - 3) / 7 = -1, day 3 gives 0.
        week_base = FloorDiv(day_base - begin_weekday - 3, 7);
        month_base = t.Begin.Month + 12 * (t.Begin.Year - 1900);
        // The interval is stored less one, so 0 means every one. 0xFFFF wraps to 0, which
        // OnInterval accepts for any date instead of dividing by it. Types that keep a mask in
        // these bytes do not use `n`.
        n = static_cast<uint16_t>(Le16(t.Extra) + 1);
    }

    bool OnInterval(int64_t difference) const { return n == 0 || FloorMod(difference, n) == 0; }

    // Bits 0 to 30 stand for days 1 to 31 and bit 31 for the last day, whatever its number: with
    // only bit 31 clear, February 2025 matches on the 28th.
    static bool ByDayMask(uint32_t mask, int day, int last) {
        return !Bit(mask, day - 1) || (day == last && !Bit(mask, 31));
    }
    // Bits 0 to 3 count sevens of days from the month's start, bits 4 to 7 from its end. Day 25 of
    // 31 has start 3 and end 0, so a clear bit 3 or bit 4 accepts it.
    static bool ByWeekMask(uint8_t mask, int day, int last) {
        const int start = (day - 1) / 7, end = (last - day) / 7;
        return (start <= 3 && !Bit(mask, start)) || (end <= 3 && !Bit(mask, 4 + end));
    }

    // Needs a date normalized by mktime, since it relies on tm_wday. Begin only sets the phase of
    // the intervals here; dates before it are not turned away.
    bool Qualifies(const tm& date) const {
        const uint8_t* x = task.Extra;
        const int day = date.tm_mday, month = date.tm_mon + 1, year = date.tm_year + 1900;
        const int last = DaysInMonth(year, month);
        const int64_t civil = CivilDay(year, month, day);
        switch (task.Type) {
            case kTriggerDaily:
                return OnInterval(civil - day_base);
            case kTriggerWeekly:
                return !Bit(x[2], date.tm_wday) &&
                       OnInterval(FloorDiv(civil - date.tm_wday - 3, 7) - week_base);
            case kTriggerMonthlyDays:
                return ByDayMask(Le32(x), day, last) && !Bit(Le16(x + 4), month - 1);
            case kTriggerMonthlyWeekdays:
                return !Bit(x[0], date.tm_wday) && ByWeekMask(x[1], day, last) &&
                       !Bit(Le16(x + 2), month - 1);
            default: {
                const uint32_t step = Le32(x + 4) + 1;
                // This sub-type selects months by mask, so the month interval is not applied. A
                // stored 4 makes a step of 5: days 5, 10 and so on up to 30.
                if (x[9] & kMonthsByMask)
                    return !Bit(Le32(x), month - 1) && (step == 0 || day % step == 0);
                if (!OnInterval(month + 12 * (year - 1900) - month_base)) return false;
                // Compared as a whole value and ahead of the day mask, so that a value with only
                // part of these bits goes on to the next test.
                if ((x[9] & kMonthsWeekdays) == kMonthsWeekdays)
                    return ByWeekMask(x[8], day, last) && !Bit(x[4], date.tm_wday);
                if (x[9] & kMonthsDayMask) return ByDayMask(Le32(x + 4), day, last);
                return step == 0 || day % step == 0;
            }
        }
    }

    // The first local date from `from`'s on whose start time lies after `from`.
    int64_t Next(time_t from) const {
        tm date{};
        localtime_r(&from, &date);
        // Day 0 is tried too, as the start time may still lie ahead on that date. The limit is
        // nearly eleven years of days.
        for (int i = 0; i < 4000; ++i) {
            // Copied afresh each round, because mktime rewrites the fields; it also carries a day
            // number past the month's end into the following months.
            tm start = date;
            start.tm_mday += i;
            start.tm_hour = task.Time.Hour;
            start.tm_min = task.Time.Minute;
            start.tm_sec = task.Time.Second;
            // Lets mktime work out whether summer time holds on that date rather than keep the
            // setting of `from`.
            start.tm_isdst = -1;
            const time_t at = mktime(&start);
            if (at > from && Qualifies(start)) return at;
        }
        return -1;
    }
};

task_parameters MakeTask(std::mt19937& random, int index) {
    auto range = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    task_parameters task;
    std::memset(&task, 0, sizeof task);
    task.Flags = kTaskEnabled | kTaskTime;
    // The type follows index % 5 and the sub-type index / 5 % 4, so twenty indices in a row go
    // through every pairing.
    task.Type = static_cast<uint8_t>(index % 5);
    // Away from the hours that a change skips or repeats.
    task.Time = {0, static_cast<uint8_t>(range(0, 59)), static_cast<uint8_t>(range(4, 23))};
    // Days stop at 28 so that the date exists in any month, and 2023 lies before all the points in
    // MakeTriggers.
    task.Begin = {static_cast<uint8_t>(range(1, 28)), static_cast<uint8_t>(range(1, 12)), 2023};
    uint8_t* x = task.Extra;
    // Sets at most `count` bits, fewer when a draw repeats. The callers' & 0x7e and & 0xFFE clear
    // bit 0, which keeps Sunday or January allowed.
    const auto some_excluded = [&](int bits, int count) {
        uint32_t mask = 0;
        for (int i = 0; i < count; ++i) mask |= 1u << range(0, bits - 1);
        return mask;
    };
    switch (task.Type) {
        case kTriggerDaily:
            Common::StoreLe16(x, static_cast<uint16_t>(range(0, 6)));
            break;
        case kTriggerWeekly:
            Common::StoreLe16(x, static_cast<uint16_t>(range(0, 3)));
            x[2] = static_cast<uint8_t>(some_excluded(7, 5) & 0x7e);
            break;
        case kTriggerMonthlyDays:
            // Leaves one day from 1 to 28 clear and, in about half the cases, the last day as
            // well.
            Common::StoreLe32(x, ~(1u << range(0, 27)) & ~(range(0, 1) ? 0x80000000u : 0));
            Common::StoreLe16(x + 4, static_cast<uint16_t>(some_excluded(12, 6) & 0xFFE));
            break;
        case kTriggerMonthlyWeekdays:
            x[0] = static_cast<uint8_t>(some_excluded(7, 5) & 0x7e);
            // Clears one of the eight week positions. Each spans seven full days, so it holds an
            // allowed Sunday in any month.
            x[1] = static_cast<uint8_t>(0xff & ~(1u << range(0, 7)));
            Common::StoreLe16(x + 2, static_cast<uint16_t>(some_excluded(12, 6) & 0xFFE));
            break;
        default: {
            const int sub_type = index / 5 % 4;
            x[9] = static_cast<uint8_t>(sub_type == 0   ? 0
                                        : sub_type == 1 ? 1
                                        : sub_type == 2 ? 2
                                                        : 6);
            if (x[9] & kMonthsByMask) {
                Common::StoreLe32(x, some_excluded(12, 6) & 0xFFE);
                Common::StoreLe32(x + 4, static_cast<uint32_t>(range(0, 13)));
            } else {
                Common::StoreLe16(x, static_cast<uint16_t>(range(0, 5)));
                if (x[9] == kMonthsWeekdays) {
                    x[4] = static_cast<uint8_t>(some_excluded(7, 5) & 0x7e);
                    x[8] = static_cast<uint8_t>(0xff & ~(1u << range(0, 7)));
                } else if (x[9] == kMonthsDayMask) {
                    Common::StoreLe32(x + 4, ~(1u << range(0, 27)));
                } else {
                    Common::StoreLe32(x + 4, static_cast<uint32_t>(range(0, 13)));
                }
            }
        }
    }
    return task;
}

std::vector<Trigger> MakeTriggers() {
    // Noon on fixed days of 2024 and 2025, a few of them beside the zones' changes.
    const int kPoints[][3] = {{2024, 1, 15},  {2024, 3, 9},  {2024, 3, 30},  {2024, 6, 30},
                              {2024, 10, 26}, {2024, 11, 2}, {2024, 12, 31}, {2025, 2, 28},
                              {2025, 5, 31},  {2025, 8, 17}};
    std::mt19937 random(46);
    std::vector<Trigger> triggers;
    for (int i = 0; i < kTriggers; ++i) {
        Trigger trigger{MakeTask(random, i), SchedTime(false), 0};
        // The points repeat every ten triggers and the types every five, so one type meets two of
        // the points.
        const int* point = kPoints[i % 10];
        trigger.from.SetTimeOfDay({0, 0, 12},
                                  {static_cast<uint8_t>(point[2]), static_cast<uint8_t>(point[1]),
                                   static_cast<uint16_t>(point[0])});
        trigger.from_seconds = static_cast<time_t>(trigger.from.GetSeconds());
        triggers.push_back(trigger);
    }
    return triggers;
}

}  // namespace

int main() {
    std::vector<int64_t> ours(kTriggers), reference(kTriggers);
    for (const char* zone : kZones) {
        setenv("TZ", zone, 1);
        // localtime_r need not read TZ again by itself, so the new zone is put in force here.
        tzset();
        const std::vector<Trigger> triggers = MakeTriggers();
        std::vector<Reference> rules;
        // The rules refer into `triggers`, which must not change or go away while they are in use.
        rules.reserve(triggers.size());
        for (const Trigger& trigger : triggers) rules.emplace_back(trigger.task);
        const SchedTime none;
        const auto run_ours = [&] {
            SchedTime out;
            for (size_t i = 0; i < triggers.size(); ++i) {
                GetNextStartTime(triggers[i].task, triggers[i].from, none, false, out);
                // -1 for no start matches what Reference::Next returns.
                ours[i] = out.IsValid() ? out.GetSeconds() : -1;
            }
        };
        const auto run_reference = [&] {
            for (size_t i = 0; i < triggers.size(); ++i)
                reference[i] = rules[i].Next(triggers[i].from_seconds);
        };
        run_ours();
        run_reference();
        for (size_t i = 0; i < triggers.size(); ++i) {
            // Agreement alone is not enough: two answers of -1 fail as well, since each generated
            // trigger is expected to have a next start.
            if (ours[i] == reference[i] && ours[i] > 0) continue;
            std::fprintf(stderr, "%s, trigger %zu of type %d: %lld, reference %lld\n", zone, i,
                         triggers[i].task.Type, static_cast<long long>(ours[i]),
                         static_cast<long long>(reference[i]));
            bench::Fail("the answers differ");
        }
        char operation[64];
        std::snprintf(operation, sizeof operation, "next start x%d, %s", kTriggers, zone);
        bench::PrintRow(operation, "GetNextStartTime", "day walk",
                        bench::Compare(run_ours, run_reference), 1.5);
    }
    return 0;
}
