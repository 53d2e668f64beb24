// Common::TimeFormat: formats a Common::DateTime as text and parses text back, in one of the
// locale's predefined styles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/time/date_time.h"

namespace Common {

class TimeFormat {
public:
    // Styles: 0 (or any unknown value) short, 1 medium, 2 long, 3 full.
    static constexpr int32_t kShort = 0;
    static constexpr int32_t kMedium = 1;
    static constexpr int32_t kLong = 2;
    static constexpr int32_t kFull = 3;
    // Kinds: 0 date, 1 time, any other value date and time (the time in the medium style).
    static constexpr int32_t kDate = 0;
    static constexpr int32_t kTime = 1;
    static constexpr int32_t kDateTime = 2;

    // Replaces `text` with the formatted value and returns its length in units; 0 when the
    // value cannot be formatted (the text then stays as it was).
    virtual uint32_t Format(const DateTime& value, std::u16string& text) const = 0;
    // 0 when something was parsed (`value` is then set, local); -1 when nothing could be
    // parsed (`value` stays as it was). Fields the text lacks come from today's local date at
    // midnight.
    virtual int32_t Parse(const std::u16string& text, DateTime& value) const = 0;
    virtual ~TimeFormat() = default;

    static std::unique_ptr<TimeFormat> Create(int32_t style, int32_t kind);
};

}  // namespace Common
