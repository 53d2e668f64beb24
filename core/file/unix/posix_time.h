// Milliseconds since 1970 as the system's time values.
#pragma once

#include <sys/time.h>

#include <cstdint>

// Divisions truncate toward 0, as the file-time requests specify.
inline timeval TimeValueOfMilliseconds(int64_t milliseconds) {
    timeval value;
    value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return value;
}

inline int64_t MillisecondsOf(const timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}
