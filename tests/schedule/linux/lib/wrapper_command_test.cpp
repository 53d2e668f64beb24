/*
 * Pins down how a scheduler command line is read and written. Tables of crontab lines go through
 * the parser, commands built from an id and a mode are compared as text, and one of them is parsed
 * again to show that both directions agree. The mode words and the search for a switch's value, on
 * which the line format rests, are tested on their own.
 */
#include "schedule/linux/lib/wrapper_command.h"

#include <gtest/gtest.h>

#include "schedule/linux/lib/scheduler_detail.h"
#include "tests/schedule/linux/lib/scheduler_env.h"

namespace {

constexpr char kWrapper[] = "/usr/lib/Veltran/Schedule/schedwrapper";

TEST(WrapperCommandTest, ParsesSectionLines) {
    scheduler_test::SchedulerEnv env;
    struct Case {
        std::string line;
        bool valid;
        // The id is read as an unsigned 32-bit number but returned signed: 4294967295 is accepted
        // and comes back as -1, while 4294967296 is refused and leaves 0.
        int32_t task_id;
        uint32_t mode;
        std::string session;
    };
    const std::string w = std::string("0 1 * * * ") + kWrapper;
    const Case kCases[] = {
        {w + " -m cron -i 12\n", true, 12, 0, ""},
        {w + " -m run -i 4 -s abc\n", true, 4, 1, "abc\n"},  // the last value keeps the newline
        {w + " -m postpone -i 4294967295", true, -1, 12, ""},
        {w + " -m cron -i 12abc", true, 12, 0, ""},
        {w + " -m cron -i  7", true, 7, 0, ""},  // blanks before the number, as atoi
        {w + " -m run -i 3 -m cron -s x\n", true, 3, 0, "x\n"},  // the last switch counts
        {w + " -m run -i 3 -m cron\n", false, 3, 0, ""},         // "cron\n" is no mode word
        {w + " -m cron -i 0\n", false, 0, 0, ""},
        {w + " -m cron -i 4294967296\n", false, 0, 0, ""},  // past 32 bits
        {w + " -m cron -i -5\n", false, 0, 0, ""},
        {w + " -m cron -i x\n", false, 0, 0, ""},
        {w + " -m Cron -i 12\n", false, 12, 0, ""},
        {w + " -m cron\n", false, 0, 0, ""},
        {w + " -i 12\n", false, 12, 0, ""},
        {"0 1 * * * /usr/lib/Veltran/Schedule/other -m cron -i 12\n", false, 0, 0, ""},
        {"", false, 0, 0, ""},
    };
    for (const Case& c : kCases) {
        const WrapperCommand command(c.line);
        EXPECT_EQ(command.IsValid(), c.valid) << c.line;
        // The id is compared for invalid lines too, because a good id survives a bad or missing
        // mode: " -i 12" alone is invalid and still yields 12.
        EXPECT_EQ(command.GetTaskId(), c.task_id) << c.line;
        if (c.valid) {
            EXPECT_EQ(command.GetModeNumber(), c.mode) << c.line;
            EXPECT_EQ(command.GetSession(), c.session) << c.line;
        } else {
            EXPECT_EQ(command.GetMode(), "") << c.line;
        }
    }
}

TEST(WrapperCommandTest, WritesItsCommand) {
    scheduler_test::SchedulerEnv env;
    EXPECT_EQ(WrapperCommand(5, 1).GetCommand(), std::string(kWrapper) + " -m run -i 5");
    EXPECT_EQ(WrapperCommand(7, 12, "s-1").GetCommand(),
              std::string(kWrapper) + " -m postpone -i 7 -s s-1");
    // The reverse of the parser's case: -1 is written as its unsigned value.
    EXPECT_EQ(WrapperCommand(-1, 0).GetCommand(), std::string(kWrapper) + " -m cron -i 4294967295");
    // Modes run from 0 to 12, so 13 is the first number without a word and makes the command
    // invalid.
    const WrapperCommand invalid(3, 13);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.GetMode(), "");
    // What a command writes, the parser reads back.
    const WrapperCommand back("* * * * * " + WrapperCommand(9, 11, "x").GetCommand() + "\n");
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetTaskId(), 9);
    // The session is not compared, as the last value on a line keeps its newline.
    EXPECT_EQ(back.GetModeNumber(), 11u);

    SchedulerDetail::SetWrapperPathForTesting("/opt/my tools/schedwrapper");
    EXPECT_EQ(GetSchedwrapperPath(), "/opt/my tools/schedwrapper");
    // Only the escaped form goes into a command; the plain path keeps its blank.
    EXPECT_EQ(GetEscapedSchedwrapperPath(), "/opt/my\\ tools/schedwrapper");
    EXPECT_EQ(WrapperCommand(1, 0).GetCommand(), "/opt/my\\ tools/schedwrapper -m cron -i 1");
}

TEST(WrapperCommandTest, TranslatesModesBothWays) {
    scheduler_test::SchedulerEnv env;
    // The position of a word is its mode number, so the order matters.
    const char* const kWords[] = {"cron",        "run",     "logon",   "logout", "startup",
                                  "shutdown",    "update",  "delay",   "retry",  "unload_plists",
                                  "load_plists", "convert", "postpone"};
    for (uint32_t mode = 0; mode < 13; ++mode) {
        std::string word;
        EXPECT_TRUE(IntegerModeToString(mode, word));
        EXPECT_EQ(word, kWords[mode]);
        // 99 is no mode, so a conversion that reported success without writing its result would be
        // noticed.
        uint32_t back = 99;
        EXPECT_TRUE(StringModeToInteger(word, back));
        EXPECT_EQ(back, mode);
        EXPECT_EQ(ModeToString(mode), word);
    }
    // A failed conversion must leave the caller's variable as it was, here and in the loop below.
    std::string word = "kept";
    EXPECT_FALSE(IntegerModeToString(13, word));
    EXPECT_EQ(word, "kept");
    EXPECT_EQ(ModeToString(13), "");
    uint32_t mode = 99;
    for (const char* bad : {"Cron", "cron ", "", "postponed"}) {
        EXPECT_FALSE(StringModeToInteger(bad, mode)) << bad;
        EXPECT_EQ(mode, 99u);
    }
}

TEST(WrapperCommandTest, ObtainsTheLastValueOfASwitch) {
    scheduler_test::SchedulerEnv env;
    struct Case {
        std::string text;
        char letter;
        std::string value;
    };
    const Case kCases[] = {
        {"x -m cron -i 12\n", 'm', "cron"},
        {"x -m cron -i 12\n", 'i', "12\n"},
        {"x -m cron -i 12\n", 's', ""},
        {"x -s a-b -m run", 's', "a-b"},
        {"x -s a -b -m run", 's', "a"},
        {"x -m  -i 1", 'm', ""},
        {"x -m -i 1", 'm', ""},
        {"-m", 'm', ""},
        {"-m ", 'm', ""},
    };
    // A dash inside a value does not end it ("a-b"), but a blank followed by a dash does ("a -b"
    // gives "a"). A missing switch and a switch without a value both give an empty string.
    for (const Case& c : kCases)
        EXPECT_EQ(WrapperCommand::ObtainParameter(c.text, c.letter), c.value) << c.text;
}

}  // namespace
