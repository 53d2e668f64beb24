/*
 * Checks what the lock code writes as a trace for different values of LX_SUPP_LOG. Each test goes
 * through the fixture's Run, which starts the helper as a separate process, checks its exit code
 * and the refused lock it reports, and returns the result so that the test can look at err. Run
 * also stores the two descriptor numbers the helper printed. Called builds expected messages from
 * such numbers, so a test has to call Run first.
 */
#include "core/linex/filelock_trace.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::RunOptions;
using test_support::RunResult;

// getline drops the newline and adds no empty last element, so "x\n" gives one line; the size
// check on failure traces relies on that.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class FileLockTraceTest : public ::testing::Test {
protected:
    void SetUp() override { path_ = dir_.WriteFile("data", "0123456789"); }

    // nullopt leaves LX_SUPP_LOG unset, while an empty string sets it to empty; a value inherited
    // from the test run's own environment does not count.
    RunResult Run(const std::optional<std::string>& level) {
        RunOptions options;
        options.unset_env = {"LX_SUPP_LOG"};
        if (level) options.set_env["LX_SUPP_LOG"] = *level;
        const RunResult r = test_support::RunProgram(
            test_support::HelperPath("filelock_trace_helper"), {path_}, options);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::istringstream out(r.out);
        std::string refused;
        // std::ws eats the newline after the second number; without it getline would return the
        // empty rest of that line instead of "-1 EAGAIN".
        out >> first_ >> second_ >> std::ws;
        std::getline(out, refused);
        // A refused lock keeps its errno whatever the trace writes.
        EXPECT_EQ(refused, "-1 EAGAIN");
        return r;
    }

    // Called with fd = <fd>, name = <the file>.
    std::string Called(const char* operation, int fd) const {
        return std::string(operation) + ":called with fd = " + std::to_string(fd) +
               ", name = " + path_;
    }

    test_support::TempDir dir_;
    std::string path_;
    // Overwritten by each Run, because the numbers are those of the latest helper process.
    int first_ = -1, second_ = -1;
};

TEST_F(FileLockTraceTest, SilentUnlessAsked) {
    EXPECT_EQ(Run(std::nullopt).err, "");
    EXPECT_EQ(Run("").err, "");
}

TEST_F(FileLockTraceTest, FailuresOnlyForAnyValueButF) {
    for (const char* level : {"1", "errors", "yes"}) {
        const auto lines = Lines(Run(level).err);
        // One line in all also shows that the helper's successful calls leave no trace at these
        // levels. It must be an ASSERT, as lines[0] is read below.
        ASSERT_EQ(lines.size(), 1u) << level;
        // Error 11 is EAGAIN on Linux, the same error the helper prints. The line number is
        // matched literally, so it has to follow the number the trace reports.
        const std::regex failure(
            "[0-9]+:\\[[0-9]+:[0-9]+\\] LockRegion:Line = 472, Error = 11, "
            "name = (.*)");
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[0], match, failure)) << lines[0];
        EXPECT_EQ(match[1], path_);
    }
}

TEST_F(FileLockTraceTest, FullTraceNamesEveryCall) {
    for (const char* level : {"F", "full"}) {
        const std::string err = Run(level).err;
        const auto lines = Lines(err);
        const std::regex prefix("[0-9]+:\\[[0-9]+:[0-9]+\\] [A-Za-z]+:.*");
        for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, prefix)) << line;
        // Built inside the loop, after Run, to pick up the current descriptors. The list is a
        // selection: other lines may appear, and order is not checked.
        const std::string expectations[] = {
            Called("LinuxExRangeLock", first_),
            Called("DoLockOp", first_),
            Called("GetFileObject", second_),
            Called("LockRegion", second_),
            Called("SysLockOp", first_),
            "DumpFlockStruct:calling fcntl for : LockType F_WRLCK, whence SEEK_SET, "
            "start 0, len 10",
            "DumpFlockStruct:calling fcntl for : LockType F_UNLCK, whence SEEK_SET, "
            "start 0, len 10",
            Called("UnlockRegion", first_),
            Called("DoUnlockRegion", first_),
            "LockRegion:Line = 472, Error = 11, name = " + path_,
            Called("LinuxExClose", second_),
            Called("ReleaseDescriptor", first_),
        };
        // The "] " in front and the newline behind pin the whole message, so a longer name or
        // extra text at the end does not match.
        for (const std::string& expected : expectations)
            EXPECT_NE(err.find("] " + expected + "\n"), std::string::npos) << expected << "\n"
                                                                           << err;
    }
}

}  // namespace
