// The scheduler's one source of the current time, and the time stamp of its task records.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>

// The current time of day: every "now" of the scheduler (time, gettimeofday) comes from here.
timeval GetSchedulerTimeOfDay();
time_t GetSchedulerTime();

#pragma pack(push, 1)
// The 8-byte time stamp of the task files: local time, month 1-12, the year unaligned at byte 5.
struct SchedTimeStamp {
    uint8_t Second;
    uint8_t Minute;
    uint8_t Hour;
    uint8_t Day;
    uint8_t Month;
    uint16_t Year;
    uint8_t Pad;
};
#pragma pack(pop)
static_assert(sizeof(SchedTimeStamp) == 8, "the task files' time stamp is 8 bytes");

// Fills `record` with the local time now (Pad 0): 0, or 87 for a null record.
uint32_t GetCurTime(SchedTimeStamp* record);
