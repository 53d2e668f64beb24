// The scheduler's one source of the current time, and the time stamp of its task records.
#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>

// The current time of day: every "now" of the scheduler (time, gettimeofday) comes from here.
timeval GetSchedulerTimeOfDay();
time_t GetSchedulerTime();

#pragma pack(push, 1)
// A time of day as the task records store it: second first.
struct SchedTimeOfDay {
    uint8_t Second;
    uint8_t Minute;
    uint8_t Hour;
};
// A date as the task records store it: month 1-12, the full year little-endian.
struct SchedDate {
    uint8_t Day;
    uint8_t Month;
    uint16_t Year;
};
// The 8-byte time stamp of the task files, in local time.
struct SchedTimeStamp {
    SchedTimeOfDay Time;
    SchedDate Date;
    uint8_t Pad;
};
#pragma pack(pop)
static_assert(sizeof(SchedTimeOfDay) == 3 && sizeof(SchedDate) == 4,
              "the task files' time of day and date are 3 and 4 bytes");
static_assert(sizeof(SchedTimeStamp) == 8, "the task files' time stamp is 8 bytes");

// Fills `record` with the local time now (Pad 0): 0, or 87 for a null record.
uint32_t GetCurTime(SchedTimeStamp* record);
