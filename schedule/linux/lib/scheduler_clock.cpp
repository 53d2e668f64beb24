/*
 * Answers the current time through one replaceable clock function, falling back to gettimeofday
 * when none is set. The seconds and the packed local time stamp both derive from that answer, so a
 * replaced clock moves them together.
 */
#include "schedule/linux/lib/scheduler_clock.h"

#include <utility>

#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_log.h"
#include "schedule/linux/lib/scheduler_results.h"

namespace {

// Access takes no lock, so the clock must not be replaced while another thread asks for the time.
std::function<timeval()>& Clock() {
    static std::function<timeval()> clock;
    return clock;
}

}  // namespace

namespace SchedulerDetail {

void SetClockForTesting(std::function<timeval()> clock) { Clock() = std::move(clock); }

}  // namespace SchedulerDetail

timeval GetSchedulerTimeOfDay() {
    if (Clock()) return Clock()();
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}

time_t GetSchedulerTime() { return GetSchedulerTimeOfDay().tv_sec; }

uint32_t GetCurTime(SchedTimeStamp* record) {
    if (record == nullptr) {
        SchedulerLog(kSchedulerTrace, kSchedulerLogMask, 0, "%s:%s:INVALID_PARAMETER", "Intf",
                     "GetCurTime");
        return kSchedulerInvalidParameter;
    }
    const time_t now = GetSchedulerTime();
    tm local{};
    localtime_r(&now, &local);
    record->Time.Second = static_cast<uint8_t>(local.tm_sec);
    record->Time.Minute = static_cast<uint8_t>(local.tm_min);
    record->Time.Hour = static_cast<uint8_t>(local.tm_hour);
    record->Date.Day = static_cast<uint8_t>(local.tm_mday);
    // The C library counts months from 0 and years from 1900: month 0 of year 124 is stored as 1
    // and 2024.
    record->Date.Month = static_cast<uint8_t>(local.tm_mon + 1);
    record->Date.Year = static_cast<uint16_t>(local.tm_year + 1900);
    record->Pad = 0;
    return 0;
}
