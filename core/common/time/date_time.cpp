#include "core/common/time/date_time.h"

#include <sys/time.h>

#include <cstring>

#include "core/common/safe_assert.h"

namespace Common {

namespace {

struct tm* BreakDown(int32_t kind, time_t time, struct tm* fields) {
    return kind == DateTime::kUtc ? gmtime_r(&time, fields) : localtime_r(&time, fields);
}

}  // namespace

DateTime::DateTime() : time_(0), milliseconds_(0), kind_(kLocal), valid_(false) {
    std::memset(&tm_, 0, sizeof(tm_));
}

void DateTime::SetInvalid(int32_t kind) {
    kind_ = kind;
    valid_ = false;
}

void DateTime::Set(int32_t kind, int year, int month, int day, int hour, int minute, int second,
                   int32_t millisecond) {
    std::memset(&tm_, 0, sizeof(tm_));
    tm_.tm_sec = second;
    tm_.tm_min = minute;
    tm_.tm_hour = hour;
    tm_.tm_mday = day;
    tm_.tm_mon = month - 1;
    tm_.tm_year = year - 1900;
    tm_.tm_wday = -1;
    tm_.tm_yday = -1;
    milliseconds_ = millisecond;
    kind_ = kind;
    Normalize();
}

void DateTime::Normalize() {
    if (kind_ == kUtc) {
        // timegm reads the fields as UTC directly; correcting a local mktime result by the
        // offset would be an hour off for fields in a local daylight-saving gap.
        time_ = timegm(&tm_);
    } else {
        tm_.tm_isdst = -1;
        time_ = mktime(&tm_);
    }
    struct tm fields;
    valid_ = BreakDown(kind_, time_, &fields) != nullptr;
    if (valid_) tm_ = fields;
}

const struct tm& DateTime::Fields() const {
    COMMON_SAFE_ASSERT(IsValid(), "core/common/time/date_time", 74);
    return tm_;
}

int DateTime::GetSecond() const { return Fields().tm_sec; }
int DateTime::GetMinute() const { return Fields().tm_min; }
int DateTime::GetHour() const { return Fields().tm_hour; }
int DateTime::GetDay() const { return Fields().tm_mday; }
int DateTime::GetDayOfWeek() const { return Fields().tm_wday; }
int DateTime::GetMonth() const { return Fields().tm_mon + 1; }
int DateTime::GetYear() const { return Fields().tm_year + 1900; }

time_t DateTime::GetTime() const {
    Fields();
    return time_;
}

int64_t DateTime::GetMilliseconds() const {
    Fields();
    return milliseconds_;
}

void DateTime::AddSeconds(int32_t seconds) {
    // Carried in 64 bits: the second field plus a large count would overflow an int.
    const int64_t total = static_cast<int64_t>(tm_.tm_sec) + seconds;
    int64_t minutes = total / SecondsPerMinute;
    int64_t rest = total % SecondsPerMinute;
    if (rest < 0) {
        rest += SecondsPerMinute;
        --minutes;
    }
    tm_.tm_sec = static_cast<int>(rest);
    tm_.tm_min += static_cast<int>(minutes);
    tm_.tm_wday = -1;
    tm_.tm_yday = -1;
    Normalize();
}

DateTime DateTime::GetDate() const {
    const DateTime local = ToLocal();
    const struct tm& fields = local.Fields();
    DateTime date;
    date.Set(kLocal, fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, 0, 0, 0, 0);
    return date;
}

DateTime DateTime::Converted(int32_t kind, time_t time, int64_t milliseconds) const {
    // Taken from the breakdown as it is: normalising the fields again would move an instant
    // of the repeated hour at the end of daylight saving to its first occurrence.
    DateTime copy = *this;
    struct tm fields;
    if (BreakDown(kind, time, &fields) == nullptr) {
        copy.SetInvalid(kind);
        return copy;
    }
    copy.tm_ = fields;
    copy.time_ = time;
    copy.milliseconds_ = milliseconds;
    copy.kind_ = kind;
    copy.valid_ = true;
    return copy;
}

DateTime DateTime::ToLocal() const {
    if (kind_ == kLocal) return *this;
    return Converted(kLocal, time_, milliseconds_);
}

DateTime DateTime::ToUtc() const {
    if (kind_ == kUtc) return *this;
    return Converted(kUtc, time_, milliseconds_);
}

DateTime DateTime::Now() {
    struct timeval now;
    time_t seconds;
    int64_t milliseconds = 0;
    if (gettimeofday(&now, nullptr) == 0) {
        seconds = now.tv_sec;
        milliseconds = now.tv_usec / 1000;
    } else {
        seconds = time(nullptr);
    }
    return DateTime().Converted(kLocal, seconds, milliseconds);
}

int DateTime::Compare(const DateTime& other) const {
    if (!valid_ || !other.valid_) return 1;
    if (kind_ != other.kind_) {
        // Compared once more after the conversion, not by restarting: a value of any other
        // kind converts to local, so a restart would never end.
        const DateTime converted = kind_ == kUtc ? other.ToUtc() : other.ToLocal();
        if (!converted.valid_) return 1;
        return CompareInstants(converted);
    }
    return CompareInstants(other);
}

int DateTime::CompareInstants(const DateTime& other) const {
    // 128 bits: seconds times 1000 can leave 64 bits for far years, and milliseconds are not
    // normalised, so the seconds alone do not decide.
    const __int128 difference =
        (static_cast<__int128>(time_) - other.time_) * 1000 + milliseconds_ - other.milliseconds_;
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

}  // namespace Common
