// Milliseconds since 1970 as the system's time values.
#pragma once

#include <sys/time.h>

#include <cstdint>

// Floor division: the kernel takes microseconds from 0 to 999999 only, so a time before 1970
// with a millisecond part counts back from the second before it (-1 ms is -1 s + 999000 us).
inline timeval TimeValueOfMilliseconds(int64_t milliseconds) {
    int64_t seconds = milliseconds / 1000;
    int64_t rest = milliseconds % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    timeval value;
    value.tv_sec = static_cast<time_t>(seconds);
    value.tv_usec = static_cast<suseconds_t>(rest * 1000);
    return value;
}

inline int64_t MillisecondsOf(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}
