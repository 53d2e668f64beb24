/*
 * Checks which log lines are written, how they look and how their files are named, by writing
 * through the log functions and reading the folder back. The fixture fixes the zone and a clock
 * that tests can move. Settings must be in place before the first line, since they are loaded
 * once, and the log name and process number appear only after InitSchedulerInterface.
 */
#include "schedule/linux/lib/scheduler_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "schedule/linux/lib/scheduler_detail.h"
#include "schedule/linux/lib/scheduler_interface.h"
#include "tests/schedule/linux/lib/scheduler_env.h"
#include "tests/support/scoped_env.h"
#include "tests/support/text_lines.h"

namespace {

using scheduler_test::FixedTime;
using scheduler_test::SchedulerEnv;

// The log's local time is UTC in these tests.
class SchedulerLogTest : public testing::Test {
protected:
    SchedulerLogTest() : tz_("TZ") {
        tz_.Set("UTC");
        tzset();
        // The lambda reads second_ at each call, so a test moves the clock by changing the member.
        // It is set here because the constructor of env_, which has already run, clears the clock.
        SchedulerDetail::SetClockForTesting([this] { return FixedTime(second_); });
    }
    ~SchedulerLogTest() override {
        // The clock refers to this object, so it is removed before the members are destroyed.
        SchedulerDetail::SetClockForTesting(nullptr);
        tz_.Unset();
        tzset();
    }

    SchedulerEnv env_;
    time_t second_ = scheduler_test::kFixedSecond;

private:
    test_support::ScopedEnv tz_;
};

TEST_F(SchedulerLogTest, WritesWhatLevelAndFlagsAllow) {
    struct Case {
        const char* name;
        std::u16string level, flags;  // "" for no value
        bool level_as_number;
        std::string written;  // of the lines "change" (30, 1024), "trace" (100, 1024), "mask 64"
    };
    // A line needs a level no higher than LogLevel and at least one flag in common with LogFlags.
    // With flags 64, 1024 shares no bit and is dropped, while 1088 = 1024 + 64 passes.
    const Case kCases[] = {
        {"no values", u"", u"", false, ""},
        {"level 30", u"30", u"", false, "change mask 64 "},
        {"level 100", u"100", u"", false, "change trace mask 64 "},
        {"flags 0", u"100", u"0", false, ""},
        {"flags 0x10 read as 0", u"100", u"0x10", false, ""},
        {"flags 64", u"100", u"64", false, "mask 64 "},
        {"a level stored as a number", u"30", u"", true, ""},
    };
    for (const Case& c : kCases) {
        // A fresh environment for each row drops the settings loaded for the previous one. It also
        // clears the clock, which is why that is set again.
        SchedulerEnv env;
        SchedulerDetail::SetClockForTesting([this] { return FixedTime(second_); });
        if (!c.level.empty()) {
            if (c.level_as_number) {
                env.SetSettingNumber(u"LogLevel", 30);
            } else {
                env.SetSetting(u"LogLevel", c.level);
            }
        }
        if (!c.flags.empty()) env.SetSetting(u"LogFlags", c.flags);
        // The result is true when the line was not written.
        EXPECT_EQ(WriteSchedulerLog(30, 1024, 0, "change"),
                  c.written.find("change") == std::string::npos);
        SchedulerLog(100, 1024, 0, "%s", "trace");
        SchedulerLog(10, 1088, 0, "mask %d", 64);
        std::string written;
        for (const std::string& line : test_support::SplitLines(env.LogText())) {
            std::smatch match;
            // Only the message is collected. "unknown(0)" is the name and process number before
            // InitSchedulerInterface, and the second number is the task.
            if (std::regex_match(line, match, std::regex(R"(\S+ unknown\(0\)\(0\): (.*))")))
                written += match[1].str() + " ";
        }
        EXPECT_EQ(written, c.written) << c.name;
        struct stat st;
        // The logs folder appears only once a line is really written.
        EXPECT_EQ(::stat(env.LogsDir().c_str(), &st) == 0, !c.written.empty()) << c.name;
    }
}

TEST_F(SchedulerLogTest, FormatsLinesWithTheTimeTheLogNameTheProcessAndTheTask) {
    env_.SetSetting(u"LogLevel", u"100");
    // Before initialization isRoot answers true whoever runs the test, and logs INIT_FAILED; this
    // is the first line expected below.
    EXPECT_TRUE(isRoot());
    // The 300 characters show that a long message is not cut.
    SchedulerLog(30, 1024, 7, "%s:%s:%s", "PShed", "Op", std::string(300, 'x').c_str());
    // Moves the clock so that the last line must carry its own time, 06:07:09, and not that of the
    // first.
    second_ += 1;
    InitSchedulerInterface("schedwrapper");
    // Now the answer follows the effective user, and the log line has the new name and the real
    // process number.
    EXPECT_EQ(isRoot(), geteuid() == 0);
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(env_.LogText(),
              "2024-03-05T06:07:08+0000 unknown(0)(0): Intf:isRoot:INIT_FAILED\n"
              "2024-03-05T06:07:08+0000 unknown(0)(7): PShed:Op:" +
                  std::string(300, 'x') +
                  "\n"
                  "2024-03-05T06:07:09+0000 schedwrapper(" +
                  pid + ")(0): Intf:isRoot:Start.\n");
}

TEST_F(SchedulerLogTest, WritesOneFileForEachProcess) {
    env_.SetSetting(u"LogLevel", u"30");
    // The fork comes before the parent's first line, so neither process has a log file yet and
    // each makes its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WriteSchedulerLog(30, 1024, 0, "child");
        _exit(0);
    }
    int status = 0;
    // The child's file must be complete before the folder is listed.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    WriteSchedulerLog(30, 1024, 0, "one");
    WriteSchedulerLog(30, 1024, 0, "two");
    const std::vector<std::string> files = env_.LogFiles();
    ASSERT_EQ(files.size(), 2u);
    // The clock's 123456 microseconds are cut to .123. Both processes see the same time, so only
    // the GUID keeps their names apart.
    const std::regex name(
        R"(2024\.03\.05-06\.07\.08\.123-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.log)");
    for (const std::string& file : files) EXPECT_TRUE(std::regex_match(file, name)) << file;
    EXPECT_NE(files[0], files[1]);
    const std::string text = env_.LogText();
    EXPECT_NE(text.find("child"), std::string::npos);
    // The two lines stand next to each other, so the second call went on in the same file.
    EXPECT_NE(text.find("one\n2024-03-05T06:07:08+0000 unknown(0)(0): two\n"), std::string::npos);
}

TEST_F(SchedulerLogTest, NamesFilesByTimeNameGuidAndSuffix) {
    const std::string guid = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";
    // An empty or null name is left out along with its hyphen; a suffix goes between the GUID and
    // ".log".
    EXPECT_TRUE(
        std::regex_match(MakeLogFileName("", nullptr),
                         std::regex(R"(2024\.03\.05-06\.07\.08\.123-)" + guid + R"(\.log)")));
    EXPECT_TRUE(
        std::regex_match(MakeLogFileName(nullptr, ".run"),
                         std::regex(R"(2024\.03\.05-06\.07\.08\.123-)" + guid + R"(\.run\.log)")));
    EXPECT_TRUE(std::regex_match(
        MakeLogFileName("task 5", "-x"),
        std::regex(R"(2024\.03\.05-06\.07\.08\.123-task 5-)" + guid + R"(-x\.log)")));
    EXPECT_NE(MakeLogFileName("", nullptr), MakeLogFileName("", nullptr));
}

}  // namespace
