// The scheduler's crontab lines: list fields, the daily form and the trigger form, each line
// also installed by Debian's real `crontab` in a throw-away root.
#include "schedule/linux/lib/cron_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schedule/linux/lib/crontab_program.h"
#include "schedule/linux/lib/wrapper_command.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/schedule/linux/lib/task_fixtures.h"
#include "tests/support/assert_capture.h"
#include "tests/support/throwaway_root.h"

namespace {

using scheduler_test::At;
using scheduler_test::ScopedZone;
using scheduler_test::SetExtra16;
using scheduler_test::SetExtra32;
using scheduler_test::SetExtra8;
using scheduler_test::TimeTask;

const std::string kCommand = "/usr/lib/Veltran/Schedule/schedwrapper -m cron -i 7";
constexpr char kSpool[] = "/var/spool/cron/crontabs";

// A set bit in the mask leaves a value out, and bit 0 stands for `first`. So 0x3e over 0 to 6 has
// bits 1 to 5 set and leaves 0 and 6, while 0x3FFFFFFF over 1 to 31 leaves bit 30, the value 31,
// and its clear bit 31 lies past `last`. A mask that excludes the whole range gives "*", whereas a
// mask of 0 lists every value.
TEST(CronLineTest, ListsTheValuesThatTheMaskLeaves) {
    struct Case {
        uint32_t mask, first, last;
        const char* expected;
    };
    const Case kCases[] = {
        {0, 0, 6, "0,1,2,3,4,5,6 "}, {0x7f, 0, 6, "* "},
        {0x3e, 0, 6, "0,6 "},        {0x41, 0, 6, "1,2,3,4,5 "},
        {0xFFFFFFFE, 1, 31, "1 "},   {0x3FFFFFFF, 1, 31, "31 "},
        {0xFFE, 1, 12, "1 "},        {0, 1, 12, "1,2,3,4,5,6,7,8,9,10,11,12 "},
    };
    for (const Case& c : kCases) {
        // The function appends: text already in `output` must survive, and the field ends in a
        // space so that the next one can follow directly.
        std::string output = "x ";
        MakeCronListField(c.mask, c.first, c.last, output);
        EXPECT_EQ(output, std::string("x ") + c.expected) << std::hex << c.mask;
    }
}

struct TriggerCase {
    const char* name;
    uint8_t type;
    uint32_t interval;
    // Fills the bytes of the task that depend on its trigger type, after the time and the interval
    // are set.
    std::function<void(task_parameters&)> extra;
    // The five date fields with their closing space, so the command can be appended as it stands.
    const char* fields;
};

std::vector<TriggerCase> TriggerCases() {
    const auto none = [](task_parameters&) {};
    // 0x41 sets bits 0 and 6, which takes out Sunday and Saturday and leaves 1 to 5.
    const auto weekdays = [](task_parameters& t) { SetExtra8(t, 2, 0x41); };
    // Days are a 32-bit mask at offset 0 and months a 16-bit mask at offset 4, again with set bits
    // leaving values out.
    const auto days = [](uint32_t day_mask, uint16_t month_mask) {
        // Captures by value, since the masks are parameters of a call that has ended by the time
        // the lambda runs.
        return [=](task_parameters& t) {
            SetExtra32(t, 0, day_mask);
            SetExtra16(t, 4, month_mask);
        };
    };
    // A clear bit 31 in the day mask means the last day of the month, which a plain cron field
    // cannot name, so 28 to 31 are listed. For example 0x7FFFBFFF leaves bits 14 and 31 clear,
    // giving 15 and 28 to 31, and month mask 0xF0F leaves bits 4 to 7 clear, giving 5 to 8. An
    // interval of 7200 seconds keeps the minute and frees the hour, while 300 seconds frees both.
    return {
        {"daily", kTriggerDaily, 0, none, "5 7 * * * "},
        {"weekly on weekdays", kTriggerWeekly, 0, weekdays, "5 7 * * 1,2,3,4,5 "},
        {"weekly, every two hours", kTriggerWeekly, 7200, weekdays, "5 * * * 1,2,3,4,5 "},
        {"weekly, every five minutes", kTriggerWeekly, 300, weekdays, "* * * * 1,2,3,4,5 "},
        {"every day of the week", kTriggerWeekly, 0, none, "5 7 * * 0,1,2,3,4,5,6 "},
        {"monthly on the first", kTriggerMonthlyDays, 0, days(0xFFFFFFFE, 0),
         "5 7 1 1,2,3,4,5,6,7,8,9,10,11,12 * "},
        {"the 31st and the last day", kTriggerMonthlyDays, 0, days(0x3FFFFFFF, 0xFFE),
         "5 7 28,29,30,31 1 * "},
        {"the last day", kTriggerMonthlyDays, 0, days(0x7FFFFFFF, 0xFFD), "5 7 28,29,30,31 2 * "},
        {"the 15th and the last day", kTriggerMonthlyDays, 0, days(0x7FFFBFFF, 0xF0F),
         "5 7 15,28,29,30,31 5,6,7,8 * "},
        {"the 31st alone", kTriggerMonthlyDays, 0, days(0xBFFFFFFF, 0xAD7), "5 7 31 4,6,9,11 * "},
        {"monthly on weekdays in June", kTriggerMonthlyWeekdays, 0,
         [](task_parameters& t) { SetExtra16(t, 2, 0xFDF); }, "5 7 * 6 * "},
        {"every N months", kTriggerMonths, 0, [](task_parameters& t) { SetExtra16(t, 0, 2); },
         "5 7 * * * "},
        {"another type", 5, 0, none, "5 7 * * * "},
    };
}

// A start at 07:05 local time.
std::string TriggerLine(const TriggerCase& c) {
    task_parameters task = TimeTask(c.type, 7, 5);
    task.TimeInterval = c.interval;
    c.extra(task);
    std::string line;
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot stand in a function that
    // returns a value.
    EXPECT_EQ(WrapperCommand(7, kModeCron).CreateCronEntry(At(2024, 3, 5, 7, 5), task, line), 0u);
    return line;
}

TEST(CronLineTest, BuildsTheDailyLineOfAStartTime) {
    scheduler_test::SchedulerEnv env;
    ScopedZone zone(scheduler_test::kCentralEurope);
    const WrapperCommand command(7, kModeCron);
    // The old text shows that the line is replaced, not appended to.
    std::string line = "old";
    ASSERT_EQ(command.CreateCronEntry(At(2024, 3, 5, 7, 5), line), 0u);
    EXPECT_EQ(line, "5 7 * * * " + kCommand + "\n");
    ASSERT_EQ(command.CreateCronEntry(At(2024, 3, 5, 0, 0), line), 0u);
    EXPECT_EQ(line, "0 0 * * * " + kCommand + "\n");
    // A start that was not set gives 15014 and must leave the caller's line as it was.
    line = "old";
    EXPECT_EQ(command.CreateCronEntry(SchedTime(), line), 15014u);
    EXPECT_EQ(line, "old");
}

TEST(CronLineTest, BuildsTriggerLinesByTypeAndInterval) {
    scheduler_test::SchedulerEnv env;
    ScopedZone zone(scheduler_test::kCentralEurope);
    for (const TriggerCase& c : TriggerCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TriggerLine(c), c.fields + kCommand + "\n");
    }
    const WrapperCommand command(7, kModeCron);
    // A UTC start gets local time fields.
    std::string line;
    const task_parameters daily = TimeTask(kTriggerDaily, 6, 5);
    // Central Europe is one hour ahead of UTC on this date, so 06:05 UTC becomes 07:05. The task's
    // own time says 06:05, which shows that the fields come from the start argument.
    ASSERT_EQ(command.CreateCronEntry(At(2024, 3, 5, 6, 5, 0, true), daily, line), 0u);
    EXPECT_EQ(line, "5 7 * * * " + kCommand + "\n");
    // An interval that is no whole number of minutes is reported, and repeats every minute.
    test_support::AssertCapture asserts;
    task_parameters odd = TimeTask(kTriggerDaily, 7, 5);
    odd.TimeInterval = 90;
    ASSERT_EQ(command.CreateCronEntry(At(2024, 3, 5, 7, 5), odd, line), 0u);
    EXPECT_EQ(line, "* * * * * " + kCommand + "\n");
    // The report carries the source line of the assertion, so moving that assertion in the library
    // changes this expectation.
    EXPECT_EQ(asserts.Reports(),
              std::vector<std::string>{test_support::AssertReport(
                  "(timeTemplate.TimeInterval % Common::DateTime::SecondsPerMinute) == 0",
                  "schedule/linux/lib/cron_line", 144)});
}

TEST(CronLineTest, EveryLineIsOneThatCrontabInstalls) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    scheduler_test::SchedulerEnv env;
    ScopedZone zone(scheduler_test::kCentralEurope);
    std::vector<std::string> lines;
    std::string daily;
    ASSERT_EQ(WrapperCommand(7, kModeCron).CreateCronEntry(At(2024, 3, 5, 7, 5), daily), 0u);
    lines.push_back(daily);
    for (const TriggerCase& c : TriggerCases()) lines.push_back(TriggerLine(c));
    test_support::ThrowawayRoot root;
    root.Tmpfs(kSpool, 01730);
    // A line without its date fields is the control: `crontab -` refuses it.
    const std::string refused = "5 7 " + kCommand + "\n";
    root.Run([&] {
        for (const std::string& line : lines) {
            std::string command;
            EXPECT_EQ(WriteCrontab("root", line, command), 0u) << line;
            std::string listed;
            EXPECT_EQ(ReadCrontab("root", listed, command), 0u);
            // Searches the listing instead of comparing it whole, so other text in it does not
            // matter.
            EXPECT_NE(listed.find(line), std::string::npos) << listed;
        }
        std::string command;
        // Without the date fields the wrapper's path stands where crontab expects the day of the
        // month.
        EXPECT_EQ(WriteCrontab("root", refused, command), 127u);
    });
}

}  // namespace
