/*
 * Covers the scheduler's settings and the expansion of *NAME* references in texts. Both take their
 * values from the test's registry, but settings are loaded once and then kept, so a test that
 * changes them needs a fresh environment or a reset. Expansion is also run on a map made by hand,
 * to reach its depth limit exactly.
 */
#include "schedule/linux/lib/scheduler_settings.h"

#include <gtest/gtest.h>

#include <limits>

#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_substitutions.h"
#include "tests/schedule/linux/lib/scheduler_env.h"

namespace {

TEST(SchedulerSettingsTest, HasTheDefaultsWithoutValues) {
    scheduler_test::SchedulerEnv env;
    EXPECT_EQ(GetUnixGroup(), "veltran");
    // All flags are on by default, so it is the level of 0 that keeps the log quiet.
    EXPECT_EQ(GetLogFlags(), 0xffff);
    EXPECT_EQ(GetLogLevel(), 0);
    EXPECT_FALSE(GetUseSelectInsteadOfPoll());
}

TEST(SchedulerSettingsTest, ReadsDecimalTextsOfStringValuesOnly) {
    struct Case {
        std::u16string text;
        int32_t number;
    };
    // Reading skips leading blanks, takes a sign and stops at the first character that is not a
    // digit: "0x10" gives 0 and "+7x" gives 7. Values beyond 32 bits are held at the nearest
    // limit.
    const Case kCases[] = {
        {u"30", 30},
        {u"  -5", -5},
        {u"+7x", 7},
        {u"0x10", 0},
        {u"abc", 0},
        {u"", 0},
        {u"99999999999", std::numeric_limits<int32_t>::max()},
        {u"-99999999999", std::numeric_limits<int32_t>::min()},
    };
    for (const Case& c : kCases) {
        scheduler_test::SchedulerEnv env;
        env.SetSetting(u"LogLevel", c.text);
        env.SetSetting(u"LogFlags", c.text);
        env.SetSetting(u"UseSelectInsteadOfPoll", c.text);
        EXPECT_EQ(GetLogLevel(), c.number);
        EXPECT_EQ(GetLogFlags(), c.number);
        EXPECT_EQ(GetUseSelectInsteadOfPoll(), c.number != 0);
    }
    scheduler_test::SchedulerEnv env;
    env.SetSetting(u"UnixGroup", u"backup");
    // Values stored as numbers count as absent, so the level stays 0 and the flags stay 0xffff
    // despite the 0 written here.
    env.SetSettingNumber(u"LogLevel", 30);
    env.SetSettingNumber(u"LogFlags", 0);
    EXPECT_EQ(GetUnixGroup(), "backup");
    EXPECT_EQ(GetLogLevel(), 0);
    EXPECT_EQ(GetLogFlags(), 0xffff);
}

TEST(SchedulerSettingsTest, LoadsOncePerProcess) {
    scheduler_test::SchedulerEnv env;
    env.SetSetting(u"LogLevel", u"30");
    EXPECT_EQ(GetLogLevel(), 30);
    env.SetSetting(u"LogLevel", u"100");
    EXPECT_EQ(GetLogLevel(), 30);
    // Only the reset makes the new registry value visible.
    SchedulerDetail::ResetSchedulerStateForTesting();
    EXPECT_EQ(GetLogLevel(), 100);
}

TEST(SchedulerSettingsTest, ExpandsSubstitutionsFromTheRegistry) {
    scheduler_test::SchedulerEnv env;
    env.SetSubstitution(u"X", u"<*Y*>");
    env.SetSubstitution(u"Y", u"plain");
    env.SetSubstitution(u"A", u"a*B*c");
    env.SetSubstitution(u"B", u"b");
    // Refers to itself, so only the depth limit ends its expansion.
    env.SetSubstitution(u"SELF", u"*SELF*");
    env.SetSubstitution(u"EMPTY", u"");
    struct Case {
        const char16_t* text;
        uint32_t result;
        std::u16string output;
    };
    // Values are expanded in turn: *X* becomes <*Y*> and then <plain>. A doubled star stands for
    // one star. On an unknown or unclosed name the call fails, but the text before it stays in the
    // output.
    const Case kCases[] = {
        {u"no references", 0, u"no references"},
        {u"a**b", 0, u"a*b"},
        {u"**", 0, u"*"},
        {u"*X*", 0, u"<plain>"},
        {u"1*A*2*B*3", 0, u"1abc2b3"},
        {u"[*EMPTY*]", 0, u"[]"},
        {u"", 0, u""},
        {u"before *UNKNOWN* after", 15003, u"before "},
        {u"*x*", 15003, u""},  // names compare exactly
        {u"open *X", 15003, u"open "},
        {u"*SELF*", 15003, u""},
    };
    for (const Case& c : kCases) {
        // The leading mark shows that the result is appended and existing text is kept.
        std::u16string output = u">";
        EXPECT_EQ(GetSubstitute(c.text, output), c.result);
        EXPECT_EQ(output, u">" + c.output);
    }
    std::u16string output = u"kept";
    EXPECT_EQ(GetSubstitute(nullptr, output), 0u);
    EXPECT_EQ(output, u"kept");
    // The third argument is the starting depth. Above 255 even a text without references is
    // refused.
    EXPECT_EQ(GetSubstitute(u"text", output, 256), 15003u);
    EXPECT_EQ(GetSubstitute(u"text", output, 255), 0u);
}

std::u16string Name(int i) {
    const std::string name = "N" + std::to_string(i);
    return std::u16string(name.begin(), name.end());
}

TEST(SchedulerSettingsTest, ExpandsNoDeeperThan255) {
    // N0 refers to N1 and so on; the value of N254 is expanded at depth 255.
    SubstitutionMap chain;
    // Builds 255 links, N0 to N254, of which only the last holds plain text.
    for (int i = 0; i < 255; ++i) chain[Name(i)] = i == 254 ? u"end" : u"*" + Name(i + 1) + u"*";
    std::u16string output;
    EXPECT_EQ(ExpandSubstitutes(u"*N0*", output, 0, chain), 0u);
    EXPECT_EQ(output, u"end");
    output.clear();
    // Starting one level deeper puts the value of N254 at depth 256, so the same chain now fails.
    EXPECT_EQ(ExpandSubstitutes(u"*N0*", output, 1, chain), 15003u);
}

}  // namespace
