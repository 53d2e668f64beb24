// Task records and time zones for the trigger tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "core/common/byte_order.h"
#include "schedule/linux/lib/sched_time.h"
#include "schedule/linux/lib/task_record.h"
#include "tests/support/scoped_env.h"

namespace scheduler_test {

// The fixed zones of the named cases.
constexpr char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr char kBritain[] = "GMT0BST,M3.5.0/1,M10.5.0";
constexpr char kEasternUs[] = "EST5EDT,M3.2.0,M11.1.0";
constexpr char kUtc[] = "UTC0";

// TZ for the life of the object (setenv and tzset), restored afterwards.
class ScopedZone {
public:
    explicit ScopedZone(const std::string& zone) { Set(zone); }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;
    void Set(const std::string& zone) const {
        tz_.Set(zone.c_str());
        tzset();
    }

private:
    struct Reload {
        ~Reload() { tzset(); }
    };
    Reload reload_;  // runs after tz_ has restored the variable
    test_support::ScopedEnv tz_{"TZ"};
};

// An enabled TIME task of a type at a time of day, everything else zero.
inline task_parameters TimeTask(uint8_t type, uint8_t hour, uint8_t minute) {
    task_parameters task;
    std::memset(&task, 0, sizeof task);
    task.Flags = kTaskEnabled | kTaskTime;
    task.Type = type;
    task.Time = {0, minute, hour};
    return task;
}

inline void SetExtra8(task_parameters& task, size_t at, uint8_t value) { task.Extra[at] = value; }
inline void SetExtra16(task_parameters& task, size_t at, uint16_t value) {
    Common::StoreLe16(task.Extra + at, value);
}
inline void SetExtra32(task_parameters& task, size_t at, uint32_t value) {
    Common::StoreLe32(task.Extra + at, value);
}

inline SchedDate Date(int year, int month, int day) {
    return {static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint16_t>(year)};
}
inline SchedTimeOfDay TimeOfDay(int hour, int minute, int second = 0) {
    return {static_cast<uint8_t>(second), static_cast<uint8_t>(minute), static_cast<uint8_t>(hour)};
}
inline SchedTimeStamp Stamp(int year, int month, int day, int hour, int minute) {
    return {TimeOfDay(hour, minute), Date(year, month, day), 0};
}

// A local (or UTC) record of a date and time.
inline SchedTime At(int year, int month, int day, int hour, int minute, int second = 0,
                    bool utc = false) {
    SchedTime time(utc);
    time.SetTimeOfDay(TimeOfDay(hour, minute, second), Date(year, month, day));
    return time;
}

// "YYYY-MM-DD HH:MM:SS" of a record's broken-down time, "invalid" for an invalid one.
inline std::string Text(const SchedTime& time) {
    if (!time.IsValid()) return "invalid";
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &time.GetTm());
    return text;
}

}  // namespace scheduler_test
