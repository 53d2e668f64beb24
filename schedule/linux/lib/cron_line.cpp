/*
 * Builds the text of the scheduler's crontab lines: five time fields, the wrapper's command and a
 * newline. One form of `CreateCronEntry` turns a single point in time into a daily line, the other
 * translates a task's trigger. Cron's fields cannot express every trigger, so some lines fire more
 * often than the task is due. The trigger's masks mark what is excluded, and `MakeCronListField`
 * turns them into lists of what remains.
 */
#include "schedule/linux/lib/cron_line.h"

#include <string>

#include "core/common/byte_order.h"
#include "core/common/safe_assert.h"
#include "schedule/linux/lib/sched_time.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"
#include "schedule/linux/lib/task_record.h"
#include "schedule/linux/lib/wrapper_command.h"

namespace {

constexpr char kPart[] = "PShed";
constexpr char kSourceFile[] = "schedule/linux/lib/cron_line";
constexpr uint32_t kSecondsPerMinute = 60;
constexpr uint32_t kSecondsPerHour = 3600;
// Bit 31 of a day mask: the last day of the month; days 28 to 31 are bits 27 to 30.
constexpr uint32_t kLastDayBit = 0x80000000;
constexpr uint32_t kDaysFrom28 = 0x78000000;

void LogCreated(const std::string& line) {
    SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Cron entry '%s' created", kPart,
                 "CreateCronEntry", line.c_str());
}

}  // namespace

// The range may span at most 32 values, as the shift must stay below the width of the mask.
void MakeCronListField(uint32_t mask, uint32_t first, uint32_t last, std::string& output) {
    std::string field;
    for (uint32_t value = first; value <= last; ++value) {
        // A set bit leaves the value out. For months 1 to 12, mask 0xFFE has only bit 0 clear and
        // gives "1 "; mask 0 lists all twelve.
        if ((mask >> (value - first)) & 1) continue;
        if (!field.empty()) field += ',';
        field += std::to_string(value);
    }
    output += field.empty() ? "*" : field;
    output += ' ';
}

uint32_t WrapperCommand::CreateCronEntry(const SchedTime& start, std::string& line) const {
    if (!start.IsValid()) {
        SchedulerLog(kSchedulerChange, kSchedulerLogMask, 0, "%s:%s:Incorrect time.", kPart,
                     "CreateCronEntry");
        return kSchedulerNoStartTime;
    }
    const tm& time = start.GetTm();
    // The seconds are dropped and the date is left open: a start at 07:05:40 gives "5 7 * * *",
    // which fires daily at 07:05 until the line is removed.
    line = std::to_string(time.tm_min) + " " + std::to_string(time.tm_hour) + " * * * " +
           GetCommand() + "\n";
    LogCreated(line);
    return kSchedulerOk;
}

uint32_t WrapperCommand::CreateCronEntry(const SchedTime& start, const task_parameters& task,
                                         std::string& line) const {
    // The start is not tested here, unlike in the other form; `Schedule` calls this once
    // `CorrectTime` has accepted the start.
    const tm time = start.InFrame(false).GetTm();
    const uint32_t interval = task.TimeInterval;
    if (interval % kSecondsPerMinute != 0)
        Common::SafeAssert("(timeTemplate.TimeInterval % Common::DateTime::SecondsPerMinute) == 0",
                           kSourceFile, 144);
    // For a start at 06:30, interval 0 gives "30 6", 7200 gives "30 *" (every hour, though the
    // interval is two) and 900 gives "* *" (every minute).
    if (interval == 0)
        line = std::to_string(time.tm_min) + " " + std::to_string(time.tm_hour) + " ";
    else if (interval % kSecondsPerHour == 0)
        line = std::to_string(time.tm_min) + " * ";
    else
        line = "* * ";

    const uint8_t* extra = task.Extra;
    // Each case restricts at most one of the day of the month and the weekday. With both
    // restricted, cron would fire when either matches.
    switch (task.Type) {
        case kTriggerWeekly:
            line += "* * ";
            // Bit 0 is cron's weekday 0, Sunday: a mask of 0x41 excludes Sunday and Saturday and
            // gives "1,2,3,4,5".
            MakeCronListField(extra[2], 0, 6, line);
            break;
        case kTriggerMonthlyDays: {
            // A last day allowed by bit 31 may be any of the 28th to the 31st.
            uint32_t days = Common::LoadLe32(extra);
            // Clearing the four bits puts days 28 to 31 on the list. 0x7FFFFFFE, the first and the
            // last day, becomes 0x07FFFFFE and gives "1,28,29,30,31".
            if ((days & kLastDayBit) == 0) days &= ~kDaysFrom28;
            MakeCronListField(days, 1, 31, line);
            MakeCronListField(Common::LoadLe16(extra + 4), 1, 12, line);
            line += "* ";
            break;
        }
        case kTriggerMonthlyWeekdays:
            line += "* ";
            MakeCronListField(Common::LoadLe16(extra + 2), 1, 12, line);
            line += "* ";
            break;
        default:
            // Daily, every N months and any other type: every day, and the wrapper picks the
            // due ones (a month fixed to the start's would fire once a year).
            line += "* * * ";
    }
    line += GetCommand() + "\n";
    LogCreated(line);
    return kSchedulerOk;
}
