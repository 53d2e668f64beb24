/*
 * Checks the installer's log: the time stamp on a line, filtering by level, raw and appended
 * output, error chains and writing from two threads. The log is static state shared by the whole
 * process, so the tests direct it into a LogCapture and read the text back from there. Formatted
 * lines get a stamp, while raw bytes and appended files go in unchanged. Both kinds obey the same
 * level limit.
 */
#include "linux_install/engine/installer_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "core/common/error.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/text_lines.h"

namespace {

using test_support::LogCapture;

TEST(InstallerLogTest, LinesCarryTheLocalTimeWithItsZone) {
    test_support::ScopedEnv tz("TZ");
    // POSIX counts zone offsets westward, so the minus sign means east and the log must show
    // +0300.
    tz.Set("UTC-3");  // three hours east of UTC
    tzset();
    LogCapture log;
    // Taken right before and after the call, so the logged second must lie between them however
    // slow the run is.
    const time_t before = time(nullptr);
    InstallerLog::Info("Start %i.%i.%i", 12, 5, 12420);
    const time_t after = time(nullptr);
    // Done before the first ASSERT, which leaves the test on failure and would otherwise keep the
    // process in the changed zone until then.
    tz.Unset();
    tzset();

    const std::string text = log.Text();
    // 19 characters of date and time, 5 of zone offset and the colon make 25.
    ASSERT_EQ(test_support::LogStampLength(text), 25u) << text;
    EXPECT_EQ(text.substr(19), "+0300:Start 12.5.12420\n");
    struct tm fields {};
    ASSERT_NE(strptime(text.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &fields), nullptr);
    // timegm reads the fields as UTC, but they hold local time three hours ahead, so 10800 seconds
    // are taken off to get the real time.
    const time_t logged = timegm(&fields) - 3 * 3600;
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, after);
}

TEST(InstallerLogTest, LevelsGateTheLines) {
    struct Case {
        int level;
        std::vector<std::string> written;
    };
    // A line is written when its own level is not above the limit. Error is 0, warning 1, info 2
    // and debug 3, so errors pass at each of these levels.
    const Case cases[] = {
        {0, {"error"}},
        {1, {"warning", "error"}},
        {2, {"info", "warning", "error"}},
        {3, {"debug", "info", "warning", "error"}},
    };
    for (const Case& c : cases) {
        LogCapture log(c.level);
        InstallerLog::Debug("debug");
        InstallerLog::Info("info");
        InstallerLog::Warning("warning");
        InstallerLog::Error("error");
        EXPECT_EQ(log.Messages(), c.written) << "level " << c.level;
    }
}

// The level is process-wide and the test above ends with 3, so in that order this also depends on
// LogCapture putting the level back.
TEST(InstallerLogTest, StartsAtInfoLevel) { EXPECT_EQ(InstallerLog::GetLevel(), 2); }

TEST(InstallerLogTest, WithoutAFileEverythingIsDropped) {
    // Null switches the output off. Each way of writing is then called once, since each must cope
    // with having no file.
    InstallerLog::SetFile(nullptr);
    InstallerLog::Error("dropped %s", "text");
    InstallerLog::WriteRaw(0, "raw", 3);
    FILE* stream = tmpfile();
    fputs("content", stream);
    InstallerLog::AppendFile(0, stream);
    InstallerLog::LogError(Common::Error(0x1234, "failure", COMMON_ERROR_SITE("t", "f", 1)));
    // Appending does not close the stream; it still belongs to the caller.
    fclose(stream);
    // Nothing to observe but that nothing failed; a file set afterwards gets none of it.
    LogCapture log;
    EXPECT_EQ(log.Text(), "");
}

TEST(InstallerLogTest, RawBytesAndAppendedFilesCarryNoStamp) {
    LogCapture log;
    // No line feed is added, so the stamped line that follows starts right behind these 14 bytes.
    // That is why two lines are expected and not three.
    InstallerLog::WriteRaw(2, "make: building", 14);
    InstallerLog::Info("next");
    InstallerLog::WriteRaw(3, "gated", 5);
    // The length is given because the text contains a zero byte, where a plain C string would end.
    const std::string bytes("a\0b\n", 4);
    InstallerLog::WriteRaw(0, bytes.data(), bytes.size());

    const std::vector<std::string> lines = test_support::SplitLines(log.Text());
    ASSERT_EQ(lines.size(), 2u);
    const std::string raw = "make: building";
    ASSERT_EQ(lines[0].compare(0, raw.size(), raw), 0) << lines[0];
    EXPECT_EQ(test_support::LogMessages(lines[0].substr(raw.size())),
              std::vector<std::string>{"next"});
    // All three bytes before the line feed arrive, including the zero byte.
    EXPECT_EQ(lines[1], std::string("a\0b", 3));
}

TEST(InstallerLogTest, AppendFileRewindsTheStreamAndCopiesAllOfIt) {
    struct Case {
        std::string content;
        bool at_end;
        int level;
    };
    std::string big;
    // Grows by size and not by line count, so the content is sure to reach 10000 bytes.
    for (int i = 0; big.size() < 10000; ++i) big += "rpm line " + std::to_string(i) + "\n";
    // After writing, the stream stands at its end, where reading would give nothing; the half-read
    // case stands at byte 4. The full content can appear only if the stream is rewound first.
    const Case cases[] = {
        {"", true, 0},
        {"error: failed dependencies\n", true, 0},
        {"half read", false, 2},
        {big, true, 2},  // more than one block
    };
    for (const Case& c : cases) {
        LogCapture log;
        FILE* stream = tmpfile();
        fwrite(c.content.data(), 1, c.content.size(), stream);
        if (!c.at_end) fseek(stream, 4, SEEK_SET);
        InstallerLog::AppendFile(c.level, stream);
        // Level 3 is above the capture's limit, so the content must appear once and not twice.
        InstallerLog::AppendFile(3, stream);  // gated
        fclose(stream);
        EXPECT_EQ(log.Text(), c.content) << c.content.substr(0, 20);
    }
}

TEST(InstallerLogTest, LogErrorWritesTheWholeChain) {
    LogCapture log;
    Common::Error error(0x1234, "outer failure", COMMON_ERROR_SITE("tests/a", "Outer", 10));
    error.SetCause(
        Common::Error(0x5678, "inner failure", COMMON_ERROR_SITE("tests/b", "Inner", 20)));
    InstallerLog::LogError(error);

    const std::vector<std::string> lines = log.Messages();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Error:");
    EXPECT_NE(lines[1].find("outer failure"), std::string::npos) << log.Text();
    size_t cause = 0;
    // Looks for the first line that begins with a bar, which marks the nested cause. The search
    // starts at 2, so 0 can stand for not found.
    for (size_t i = 2; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == '|' && cause == 0) cause = i;
    ASSERT_NE(cause, 0u) << log.Text();
    EXPECT_NE(log.Text().find("inner failure"), std::string::npos);
    EXPECT_EQ(lines.back(), "");  // the format's own line feed leaves an empty line
}

// Lines of two threads never interleave: each line is one write under the log's lock.
TEST(InstallerLogTest, TwoThreadsWriteWholeLines) {
    LogCapture log;
    constexpr int kLines = 10000;
    auto writer = [](const char* who) {
        for (int i = 0; i < kLines; ++i) InstallerLog::Info("%s line %d of the run", who, i);
    };
    std::thread poller(writer, "poller");
    // The same writer runs on the test's own thread while the poller runs, so the two compete for
    // the log.
    writer("main");
    // Joined before the log is read, so both threads have finished writing.
    poller.join();

    const std::vector<std::string> lines = log.Messages();
    ASSERT_EQ(lines.size(), 2u * kLines);
    // One counter per thread. The two may alternate in any way, but the lines of one thread must
    // arrive complete and in order, so a torn, lost or doubled line breaks the comparison.
    int next[2] = {0, 0};
    for (const std::string& line : lines) {
        const int who = line.compare(0, 7, "poller ") == 0 ? 1 : 0;
        const std::string expected = std::string(who ? "poller" : "main") + " line " +
                                     std::to_string(next[who]) + " of the run";
        ASSERT_EQ(line, expected);
        ++next[who];
    }
    EXPECT_EQ(next[0], kLines);
    EXPECT_EQ(next[1], kLines);
}

}  // namespace
