// Calendar arithmetic on civil dates (the proleptic Gregorian calendar, days counted from
// 1970-01-01), and the one rule by which a local date and time of day becomes a point in time.
#pragma once

#include <cstdint>

// Division and remainder rounded towards minus infinity (b > 0).
inline int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0); }
inline int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// The days from 1970-01-01 to the date; `month` 1-12, a `day` past the month's end counts on
// into the next months.
int64_t DaysFromCivil(int64_t year, unsigned month, int64_t day);

struct CivilDate {
    int64_t year;
    unsigned month;  // 1-12
    unsigned day;    // 1-31
};
CivilDate CivilFromDays(int64_t days);

// 0 = Sunday.
unsigned WeekdayFromDays(int64_t days);
unsigned DaysInMonth(int64_t year, unsigned month);

// The seconds since the epoch of a local time given as `civil` seconds (the local date and time
// of day counted as if they were UTC). A local time that occurs twice is its first occurrence;
// one that a change skips is read with the offset in effect before the change, so that it lands
// as far after the change as it lay after its start. False when the C library cannot convert.
bool LocalToSeconds(int64_t civil, int64_t& seconds);
