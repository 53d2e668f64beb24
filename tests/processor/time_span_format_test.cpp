/*
 * Runs the time span format over a table of millisecond counts, comparing the text written and the
 * length returned. Hours grow without a limit, and a fraction that is not shown is cut off, not
 * rounded.
 */
#include "processor/time_span_format.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Processor {
namespace {

TEST(TimeSpanFormatTest, WritesHoursMinutesAndSeconds) {
    struct Case {
        uint64_t milliseconds;
        bool with_milliseconds;
        std::u16string expected;
    };
    // 3723004 is 3600000 + 120000 + 3000 + 4, so one hour, two minutes, three seconds and 4 ms.
    const Case cases[] = {
        {0, false, u"00:00:00"},
        {0, true, u"00:00:00.000"},
        {3723004, false, u"01:02:03"},
        {3723004, true, u"01:02:03.004"},
        {999, false, u"00:00:00"},
        {59999, true, u"00:00:59.999"},
        {86399999, true, u"23:59:59.999"},
        {86400000, false, u"24:00:00"},  // no wrap at 24 hours
        {360000000, false, u"100:00:00"},
        {std::numeric_limits<uint32_t>::max(), true, u"1193:02:47.295"},
        {uint64_t{1} << 32, true, u"1193:02:47.296"},  // no wrap at 2^32 ms
        {std::numeric_limits<uint64_t>::max(), false, u"5124095576030:25:51"},
    };
    const auto format = CreateTimeSpanFormat();
    for (const auto& c : cases) {
        // The old text must be replaced: appending would change both length and content.
        String out(u"old text");
        const int32_t length = format->Format(out, c.milliseconds, c.with_milliseconds);
        EXPECT_EQ(length, out.length());
        EXPECT_EQ(std::u16string(out.getBuffer(), static_cast<size_t>(out.length())), c.expected)
            << c.milliseconds;
    }
}

}  // namespace
}  // namespace Processor
