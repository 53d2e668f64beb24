// Processor::TimeSpanFormat: a duration in milliseconds as hours, minutes and seconds
// ("01:02:03", "100:00:00", "01:02:03.004"). Hours do not wrap at 24, nor spans at 2^32 ms.
#pragma once

#include <cstdint>
#include <memory>

#include "processor/string.h"

namespace Processor {

class TimeSpanFormat {
public:
    virtual ~TimeSpanFormat() = default;
    // Replaces `out` with the span; with `withMilliseconds` also "." and three digits of
    // milliseconds. Returns the length of `out`.
    virtual int32_t Format(String& out, uint64_t milliseconds, bool withMilliseconds) const = 0;
};

std::unique_ptr<TimeSpanFormat> CreateTimeSpanFormat();

}  // namespace Processor
