// GetNextStartTime against an oracle outside the C library: next_start_oracle.py holds the
// trigger rules written again, walks local civil dates and converts through Python's zoneinfo.
// Random triggers, run states and start points (fixed seed), many of them beside the zones'
// changes, in zones whose offset crosses zero (Europe/London), whose change falls at midnight
// (America/Sao_Paulo up to 2019), that change by 30 minutes (Australia/Lord_Howe) or lie far
// east (Pacific/Auckland, Asia/Tokyo), and a plain one (America/New_York).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "schedule/linux/lib/civil_time.h"
#include "schedule/linux/lib/next_start.h"
#include "tests/schedule/linux/lib/task_fixtures.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using scheduler_test::ScopedZone;

constexpr int kCasesPerZone = 2000;
const char* const kZones[] = {"Europe/London",    "America/Sao_Paulo", "Australia/Lord_Howe",
                              "Pacific/Auckland", "Asia/Tokyo",        "America/New_York"};

// 2016-01-01 to 2026-12-31.
const int64_t kFirstDay = DaysFromCivil(2016, 1, 1);
const int64_t kLastDay = DaysFromCivil(2026, 12, 31);

class Generator {
public:
    explicit Generator(uint64_t seed) : random_(seed) {}

    bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
    int64_t Range(int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random_);
    }
    template <typename T>
    T Pick(std::initializer_list<T> values) {
        return *(values.begin() + Range(0, static_cast<int64_t>(values.size()) - 1));
    }

    SchedDate DateOf(int64_t day) {
        const CivilDate civil = CivilFromDays(day);
        return {static_cast<uint8_t>(civil.day), static_cast<uint8_t>(civil.month),
                static_cast<uint16_t>(civil.year)};
    }
    SchedTimeOfDay TimeOfDay(bool near_midnight) {
        const int hour = static_cast<int>(near_midnight ? Range(0, 3) : Range(0, 23));
        const int minute = static_cast<int>(Chance(0.5) ? Pick({0, 30}) : Range(0, 59));
        return scheduler_test::TimeOfDay(hour, minute,
                                         Chance(0.2) ? static_cast<int>(Range(0, 59)) : 0);
    }
    SchedTimeStamp StampNear(int64_t day) {
        return {TimeOfDay(Chance(0.3)), DateOf(day + Range(-20, 1)), 0};
    }
    uint32_t SparseMask(int bits) {
        uint32_t mask = bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
        for (int64_t i = Range(1, 4); i > 0; --i) mask &= ~(1u << Range(0, bits - 1));
        return mask;
    }
    uint32_t DayMask() {
        if (Chance(0.05)) return 0xFFFFFFFF;
        if (Chance(0.1)) return 0x7FFFFFFF;  // only the last day
        if (Chance(0.1)) return 0x3FFFFFFF;  // the 31st and the last day
        return SparseMask(32);
    }
    uint16_t MonthMask() {
        if (Chance(0.05)) return 0xFFF;
        if (Chance(0.6)) return 0;
        return static_cast<uint16_t>(Range(0, 0xFFE));
    }
    uint8_t WeekdayMask() { return Chance(0.05) ? 0x7f : static_cast<uint8_t>(Range(0, 0x7e)); }
    uint8_t WeekMask() {
        if (Chance(0.05)) return 0xff;
        if (Chance(0.2)) return 0x0f;
        return static_cast<uint8_t>(Range(0, 0xfe));
    }
    uint16_t Interval(int64_t high) {
        return Chance(0.1) ? 0xFFFF : static_cast<uint16_t>(Range(0, high));
    }
    uint32_t DayStep() {
        if (Chance(0.1)) return 0xFFFFFFFF;
        if (Chance(0.05)) return 40;
        return static_cast<uint32_t>(Chance(0.6) ? Range(0, 3) : Range(0, 30));
    }

private:
    std::mt19937_64 random_;
};

struct Case {
    task_parameters task;
    int64_t from;
    int64_t until;  // -1: none
    bool no_raise;
};

void FillTrigger(Generator& g, task_parameters& task) {
    using scheduler_test::SetExtra16;
    using scheduler_test::SetExtra32;
    using scheduler_test::SetExtra8;
    switch (task.Type) {
        case kTriggerDaily:
            SetExtra16(task, 0, g.Interval(6));
            break;
        case kTriggerWeekly:
            SetExtra16(task, 0, g.Interval(3));
            SetExtra8(task, 2, g.WeekdayMask());
            break;
        case kTriggerMonthlyDays:
            SetExtra32(task, 0, g.DayMask());
            SetExtra16(task, 4, g.MonthMask());
            break;
        case kTriggerMonthlyWeekdays:
            SetExtra8(task, 0, g.WeekdayMask());
            SetExtra8(task, 1, g.WeekMask());
            SetExtra16(task, 2, g.MonthMask());
            break;
        case kTriggerMonths: {
            const uint8_t sub_type = g.Pick<uint8_t>({0, 1, 2, 6, 7, 3, 4});
            SetExtra8(task, 9, sub_type);
            if (sub_type & kMonthsByMask) {
                SetExtra32(task, 0, g.MonthMask());
                SetExtra32(task, 4, g.DayStep());
            } else {
                SetExtra16(task, 0, g.Interval(5));
                if ((sub_type & kMonthsWeekdays) == kMonthsWeekdays) {
                    SetExtra8(task, 4, g.WeekdayMask());
                    SetExtra8(task, 8, g.WeekMask());
                } else {
                    SetExtra32(task, 4, sub_type & kMonthsDayMask ? g.DayMask() : g.DayStep());
                }
            }
            break;
        }
        default:
            for (uint8_t& byte : task.Extra) byte = static_cast<uint8_t>(g.Range(0, 255));
    }
}

// The days in the range whose noon offset differs from the day before's.
std::vector<int64_t> ChangeDays() {
    std::vector<int64_t> days;
    long previous = 0;
    for (int64_t day = kFirstDay; day <= kLastDay; ++day) {
        SchedTime noon(false);
        noon.SetCivilSeconds(day * 86400 + 12 * 3600);
        if (day > kFirstDay && noon.GetTm().tm_gmtoff != previous) days.push_back(day);
        previous = noon.GetTm().tm_gmtoff;
    }
    return days;
}

Case MakeCase(Generator& g, const std::vector<int64_t>& change_days) {
    Case c;
    task_parameters& task = c.task;
    std::memset(&task, 0, sizeof task);
    const bool near_change = !change_days.empty() && g.Chance(0.3);
    const int64_t day = near_change
                            ? change_days[g.Range(0, change_days.size() - 1)] + g.Range(-2, 1)
                            : g.Range(kFirstDay, kLastDay);
    if (g.Chance(0.92)) task.Flags |= kTaskEnabled;
    if (g.Chance(0.85)) task.Flags |= kTaskTime;
    if (g.Chance(0.08)) task.Flags |= kTaskOnce;
    if (g.Chance(0.08)) task.Flags |= kTaskExecuted;
    if (g.Chance(0.12)) task.Flags |= kTaskOnceDayRun;
    if (g.Chance(0.04))
        task.Flags |= g.Pick({kTaskLogon, kTaskStartup, kTaskShutdown, kTaskReboot});
    if (g.Chance(0.2)) task.FlagsEx |= kTaskExUtc;
    task.Type = static_cast<uint8_t>(g.Range(0, 5));
    task.Time = g.TimeOfDay(near_change || g.Chance(0.2));
    if (g.Chance(0.5)) {
        task.Begin = g.DateOf(day + g.Range(-40, 20));
        if (g.Chance(0.05)) task.Begin.Day = 31;
    }
    if (g.Chance(0.3)) task.End = g.DateOf(day + g.Range(0, 300));
    FillTrigger(g, task);
    if (g.Chance(0.3)) {
        task.TimeInterval = g.Pick<uint32_t>({60, 300, 600, 1800, 3600, 5400, 7200, 43200});
        task.EndTime = g.TimeOfDay(false);
    }
    task_run_state& state = task.ReadOnly;
    if (g.Chance(0.6)) state.LastChanged = g.StampNear(day);
    if (g.Chance(0.5)) state.LastTried = g.StampNear(day);
    if (g.Chance(0.5)) state.Last.Run = g.StampNear(day);
    if (g.Chance(0.6)) state.Last.Exit = g.StampNear(day);
    state.Last.ExitCode = g.Chance(0.7) ? 0 : static_cast<uint32_t>(g.Range(1, 9));
    state.LastError = g.Chance(0.8) ? 0 : 15014;
    if (g.Chance(0.5)) state.PreviousSuccessful.Run = g.StampNear(day);
    state.State = g.Chance(0.8) ? 0 : static_cast<uint8_t>(g.Range(1, 3));
    if (g.Chance(0.15)) {
        task.ExtraStep = static_cast<uint32_t>(g.Range(60, 3 * 86400));
        task.ExtraLimit = static_cast<uint32_t>(g.Range(0, 3));
        task.ExtraCount = static_cast<uint32_t>(g.Range(0, 3));
    }
    SchedTime from(false);
    from.SetCivilSeconds(day * 86400 + g.Range(0, 86399));
    c.from = from.GetSeconds();
    c.until = g.Chance(0.8) || task.End.Day == 0 ? c.from + g.Range(0, 300 * 86400) : -1;
    c.no_raise = g.Chance(0.5);
    return c;
}

void PutTime(std::ostream& out, const SchedTimeOfDay& t) {
    out << ' ' << int(t.Hour) << ' ' << int(t.Minute) << ' ' << int(t.Second);
}
void PutDate(std::ostream& out, const SchedDate& d) {
    const uint16_t year = d.Year;
    out << ' ' << year << ' ' << int(d.Month) << ' ' << int(d.Day);
}
void PutStamp(std::ostream& out, const SchedTimeStamp& s) {
    PutDate(out, s.Date);
    PutTime(out, s.Time);
}

std::string CaseLine(const std::string& zone, const Case& c) {
    const task_parameters& t = c.task;
    std::ostringstream out;
    out << zone << ' ' << uint32_t{t.Flags} << ' ' << uint32_t{t.FlagsEx} << ' ' << int(t.Type);
    PutTime(out, t.Time);
    PutDate(out, t.Begin);
    PutDate(out, t.End);
    for (uint8_t byte : t.Extra) out << ' ' << int(byte);
    out << ' ' << uint32_t{t.TimeInterval};
    PutTime(out, t.EndTime);
    const task_run_state& s = t.ReadOnly;
    PutStamp(out, s.LastChanged);
    PutStamp(out, s.LastTried);
    PutStamp(out, s.Last.Run);
    PutStamp(out, s.Last.Exit);
    out << ' ' << uint32_t{s.Last.ExitCode} << ' ' << uint32_t{s.LastError};
    PutStamp(out, s.PreviousSuccessful.Run);
    out << ' ' << int(s.State) << ' ' << uint32_t{t.ExtraStep} << ' ' << uint32_t{t.ExtraLimit}
        << ' ' << uint32_t{t.ExtraCount} << ' ' << c.from << ' ' << c.until << ' '
        << int(c.no_raise);
    return out.str();
}

int64_t Ours(const Case& c) {
    SchedTime from(false), until(false), out(false);
    from.SetSeconds(c.from);
    if (c.until >= 0) until.SetSeconds(c.until);
    GetNextStartTime(c.task, from, until, c.no_raise, out);
    return out.IsValid() ? out.GetSeconds() : -1;
}

std::string Described(int64_t seconds) {
    if (seconds < 0) return "none";
    SchedTime time(false);
    time.SetSeconds(seconds);
    return std::to_string(seconds) + " (" + scheduler_test::Text(time) + " local)";
}

TEST(NextStartOracleTest, AgreesWithZoneinfoOnRandomTriggers) {
    Generator generator(20240307);
    std::vector<std::string> lines;
    std::vector<int64_t> ours;
    for (const char* name : kZones) {
        ScopedZone zone(name);
        const std::vector<int64_t> change_days = ChangeDays();
        for (int i = 0; i < kCasesPerZone; ++i) {
            const Case c = MakeCase(generator, change_days);
            lines.push_back(CaseLine(name, c));
            ours.push_back(Ours(c));
        }
    }
    test_support::TempDir temp;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string cases = temp.WriteFile("cases", text);
    const test_support::RunResult result = test_support::RunProgram(
        "python3",
        {std::string(VELTRAN_TEST_SOURCE_DIR) + "/schedule/linux/lib/next_start_oracle.py", cases},
        [] {
            test_support::RunOptions options;
            options.search_path = true;
            return options;
        }());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::istringstream answers(result.out);
    size_t disagreements = 0, starts = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        int64_t oracle = -2;
        ASSERT_TRUE(answers >> oracle) << "the oracle answered " << i << " cases";
        starts += oracle >= 0;
        if (oracle == ours[i]) continue;
        ++disagreements;
        if (disagreements > 20) continue;
        ScopedZone zone(lines[i].substr(0, lines[i].find(' ')));
        ADD_FAILURE() << "case " << i << ": " << lines[i] << "\n  ours:   " << Described(ours[i])
                      << "\n  oracle: " << Described(oracle);
    }
    EXPECT_EQ(disagreements, 0u) << "of " << lines.size() << " cases";
    // Enough of the cases have a start for the comparison to mean something.
    EXPECT_GT(starts, lines.size() / 3) << starts << " starts";
    RecordProperty("cases", static_cast<int>(lines.size()));
    RecordProperty("starts", static_cast<int>(starts));
}

}  // namespace
