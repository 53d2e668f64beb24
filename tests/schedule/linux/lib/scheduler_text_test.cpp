/*
 * Checks how the scheduler's text helpers render flag words and numbers and cut UTF-16 text down
 * to bytes, comparing each result with a literal.
 */
#include "schedule/linux/lib/scheduler_text.h"

#include <gtest/gtest.h>

namespace {

TEST(SchedulerTextTest, NamesTheSetFlagsHighestBitFirst) {
    struct Case {
        uint32_t flags;
        std::string names;
    };
    // Bit 31 comes first and bit 0 last: 0x11 has bits 4 and 0 set, which gives TIME before
    // ENABLED with one space between.
    const Case kCases[] = {
        {0, ""},
        {0x11, "TIME ENABLED"},
        {0x80000000, "LOCAL_SYSTEM"},
        {0x00C00100, "RESERVED9 NO_WAIT_LOGOFF STARTUP"},
        {0xFFFFFFFF,
         "LOCAL_SYSTEM JOIN_EXEC_APP NO_ROAM_PROFILE DEFAULT_PROFILE ONCE_DAY_RUN REBOOT "
         "DELAY_OR_LOGON USE_SHOW_WINDOW RESERVED9 NO_WAIT_LOGOFF RESERVED8 RESERVED7 RESERVED6 "
         "RESERVED5 RESERVED4 RESERVED3 TOKEN TEMPORARY WAIT_SHUTDOWN RESERVED2 HIDDEN ACCOUNT "
         "SHUTDOWN STARTUP OR_LATER RESERVED1 LOGON TIME EXECUTED ONCE AUTODELETE ENABLED"},
    };
    for (const Case& c : kCases) EXPECT_EQ(FlagsToString(c.flags), c.names) << std::hex << c.flags;
}

TEST(SchedulerTextTest, WritesNumbersAndNarrowsNamesByTheirLowByte) {
    EXPECT_EQ(UnsignedText(4294967295u), "4294967295");
    EXPECT_EQ(SignedText(-2147483647 - 1), "-2147483648");
    // U+0141 keeps its low byte 0x41, and the length 4 leaves out the z.
    EXPECT_EQ(NarrowCopy(u"Ab\u0141\u00e9z", 4), std::string("Ab\x41\xe9", 4));
    EXPECT_EQ(NarrowCopy(u"", 0), "");
}

}  // namespace
