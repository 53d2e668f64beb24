// Common::DateTime: broken-down calendar time together with its seconds since the epoch, a
// millisecond part and the kind (local time or UTC) that the broken-down fields are in.
#pragma once

#include <cstdint>
#include <ctime>

namespace Common {

class DateTime {
public:
    static constexpr int32_t kLocal = 1;
    static constexpr int32_t kUtc = 2;
    static constexpr int32_t SecondsPerMinute = 60;

    // An invalid local value.
    DateTime();

    // Sets the kind and clears the valid flag; the other fields stay.
    void SetInvalid(int32_t kind);
    // month 1 to 12; out-of-range fields carry over as the C library's mktime carries them.
    void Set(int32_t kind, int year, int month, int day, int hour, int minute, int second,
             int32_t millisecond);

    bool IsValid() const { return valid_; }
    int32_t GetKind() const { return kind_; }

    // The getters report an invalid value and return its stored fields all the same.
    int GetSecond() const;
    int GetMinute() const;
    int GetHour() const;
    int GetDay() const;
    int GetDayOfWeek() const;  // 0 = Sunday
    int GetMonth() const;      // 1 to 12
    int GetYear() const;
    time_t GetTime() const;           // seconds since 1970-01-01 00:00:00 UTC
    int64_t GetMilliseconds() const;  // never normalised

    // Adds to the second field and normalises, carrying into the larger fields.
    void AddSeconds(int32_t seconds);
    // 00:00:00.000 local time of this value's local date.
    DateTime GetDate() const;
    DateTime ToLocal() const;
    DateTime ToUtc() const;
    static DateTime Now();

    // -1, 0 or 1 by the point in time; an invalid operand on either side gives 1.
    int Compare(const DateTime& other) const;
    bool operator>(const DateTime& other) const { return Compare(other) > 0; }
    bool operator<=(const DateTime& other) const { return Compare(other) <= 0; }

private:
    const struct tm& Fields() const;
    void Normalize();
    int CompareInstants(const DateTime& other) const;
    // A copy of this value in `kind` for the instant `time`.
    DateTime Converted(int32_t kind, time_t time, int64_t milliseconds) const;

    struct tm tm_;
    time_t time_;
    int64_t milliseconds_;
    int32_t kind_;
    bool valid_;
};

}  // namespace Common
