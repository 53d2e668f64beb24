/*
 * Pins the clock and the zone, then checks the stamp that GetCurTime fills: its local time fields,
 * its byte layout and its result for a null pointer.
 */
#include "schedule/linux/lib/scheduler_clock.h"

#include <gtest/gtest.h>

#include <cstring>

#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(SchedulerClockTest, StampsTheLocalTimeOfTheClock) {
    scheduler_test::SchedulerEnv env;
    test_support::ScopedEnv tz("TZ");
    tz.Set("EST5EDT");  // 01:07:08 local time on 5 March 2024
    tzset();
    SchedulerDetail::SetClockForTesting([] { return scheduler_test::FixedTime(); });
    EXPECT_EQ(GetSchedulerTime(), scheduler_test::kFixedSecond);
    SchedTimeStamp stamp;
    // Filling the stamp with ones first proves that GetCurTime writes Pad as well.
    std::memset(&stamp, 0xff, sizeof stamp);
    EXPECT_EQ(GetCurTime(&stamp), 0u);
    EXPECT_EQ(stamp.Time.Second, 8);
    EXPECT_EQ(stamp.Time.Minute, 7);
    EXPECT_EQ(stamp.Time.Hour, 1);
    EXPECT_EQ(stamp.Date.Day, 5);
    EXPECT_EQ(stamp.Date.Month, 3);
    const uint16_t year = stamp.Date.Year;  // a packed field: no reference to it
    EXPECT_EQ(year, 2024);
    EXPECT_EQ(stamp.Pad, 0);
    // The low byte of the year, 0xE8 of 0x7E8, must sit at offset 5, which fixes the packed layout
    // and byte order.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&stamp)[5], 2024 & 0xff);
    EXPECT_EQ(GetCurTime(nullptr), 87u);
    tz.Unset();
    tzset();
}

}  // namespace
