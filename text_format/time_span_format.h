// TextFormat::TimeSpanFormat: a duration as hours, minutes and seconds ("1:2:3"), fields
// without padding, hours without wrapping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace TextFormat {

class TimeSpanFormat {
public:
    virtual ~TimeSpanFormat() = default;
    // With `showMilliseconds` also "." and the milliseconds ("1:2:3.4").
    virtual std::u16string Format(uint32_t milliseconds, bool showMilliseconds) const = 0;
};

std::unique_ptr<TimeSpanFormat> CreateTimeSpanFormat();

}  // namespace TextFormat
