/*
 * Checks the random-byte source both inside the test process, against the system's devices, and in
 * helper processes whose device paths the test picks. A helper runs its requests in order and
 * prints one line for each size request, while assertion reports reach its error stream, so the
 * tests compare output lines and count reports. Requests of one run share the opened devices and
 * their read positions, which makes their order part of each scenario. A scenario that needs
 * freshly opened devices has to start another helper.
 */
#include "core/common/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/inherited_descriptors.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

using test_support::CountOccurrences;
using test_support::HelperPath;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::RunResult;
using test_support::SplitLines;
using test_support::TempDir;

// Searched for as a substring of the helper's error output. The text ends in a source line number,
// so moving the assertion means updating it here.
const char kOpenReport[] =
    "Assertion failed: !\"Can't open random device\", file core/common/random, line 224";
const char kReadReport[] =
    "Assertion failed: !\"Can't read from random device\", file core/common/random, line 214";

RunResult RunRequests(const std::string& strong, const std::string& weak,
                      std::vector<std::string> requests) {
    // The helper takes the two device paths as its first arguments, ahead of the requests.
    requests.insert(requests.begin(), {strong, weak});
    RunOptions options;
    // Settings inherited from the caller's environment must not change the reports that the tests
    // count.
    options.unset_env = {"VELTRAN_SAFE_ASSERT", "VELTRAN_SAFE_ASSERT_LOGFILE"};
    return RunProgram(HelperPath("random_helper"), requests, options);
}

TEST(GetRandomBytesTest, SystemDevicesFillTheBuffer) {
    for (bool strong : {false, true}) {
        std::vector<unsigned char> first(64, 0), second(64, 0);
        ASSERT_TRUE(Common::GetRandomBytes(first.data(), 64, strong));
        ASSERT_TRUE(Common::GetRandomBytes(second.data(), 64, strong));
        // Two independent 64-byte results are equal with a chance of 1 in 2^512, so a match means
        // the buffer was not filled randomly.
        EXPECT_NE(first, second);
        EXPECT_TRUE(
            std::any_of(first.begin(), first.end(), [](unsigned char b) { return b != 0; }));
    }
}

TEST(GetRandomBytesTest, TheDevicesAreCloseOnExec) {
    const auto before = test_support::InheritedDescriptors();
    unsigned char bytes[8];
    for (bool strong : {false, true}) ASSERT_TRUE(Common::GetRandomBytes(bytes, 8, strong));
    EXPECT_EQ(test_support::NewDescriptors(before, test_support::InheritedDescriptors()),
              (std::map<int, std::string>{}));
}

TEST(GetRandomBytesTest, MissingDeviceFallsBackOnlyForWeakRequests) {
    TempDir dir;
    const std::string missing = dir.Join("missing");
    const RunResult r = RunRequests(missing, missing, {"w32", "s8", "w0"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0].substr(0, 6), "w32 1 ");
    EXPECT_NE(lines[0].substr(6), std::string(64, '0'));  // filled by the C library's generator
    EXPECT_EQ(lines[1], "s8 0 0000000000000000");
    EXPECT_EQ(lines[2], "w0 1 ");
    // The failed open is reported for each of the three requests, even for the one of size zero,
    // and no read follows it.
    EXPECT_EQ(CountOccurrences(r.err, kOpenReport), 3u) << r.err;
    EXPECT_EQ(CountOccurrences(r.err, kReadReport), 0u) << r.err;
}

TEST(GetRandomBytesTest, FailedOpenIsNotRetried) {
    TempDir dir;
    const std::string device = dir.Join("device");
    // The device appears after the first request: this process keeps it closed, the next opens it.
    const RunResult r = RunRequests(device, device, {"s4", "create", "s4"});
    EXPECT_EQ(r.out, "s4 0 00000000\ns4 0 00000000\n");
    EXPECT_EQ(CountOccurrences(r.err, kOpenReport), 2u) << r.err;
    const RunResult again = RunRequests(device, device, {"s4"});
    EXPECT_EQ(again.out, "s4 1 41424344\n");
}

TEST(GetRandomBytesTest, SizeZeroOpensButReadsNothing) {
    TempDir dir;
    const std::string device = dir.WriteFile("device", "ABCDEFGH");
    const RunResult r = RunRequests(device, device, {"w0", "cloexec", "w3", "s2", "w2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The first request reads nothing, yet the descriptor exists for "cloexec" to find. The weak
    // device then gives ABC and later DE, while the strong request in between gets AB: the two
    // kinds read the same file through separate positions.
    EXPECT_EQ(r.out, "w0 1 \ncloexec 1\nw3 1 414243\ns2 1 4142\nw2 1 4445\n");
    EXPECT_EQ(r.err, "");
}

TEST(GetRandomBytesTest, ShortDeviceIsReportedAndWeakRequestsAreCompleted) {
    TempDir dir;
    const std::string device = dir.WriteFile("device", "ABCD");
    const RunResult r = RunRequests(device, device, {"w6", "s6"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].substr(0, 13), "w6 1 41424344");  // the device's bytes come first
    // Five characters of "w6 1 " and two hex digits for each of six bytes. The last two bytes come
    // from the fallback, so their values cannot be compared.
    EXPECT_EQ(lines[0].size(), 5u + 12u);
    // A strong request fails but keeps the four bytes it read; the other two still hold the
    // helper's initial zeros.
    EXPECT_EQ(lines[1], "s6 0 414243440000");
    EXPECT_EQ(CountOccurrences(r.err, kReadReport), 2u) << r.err;
}

TEST(GetRandomBytesTest, UnreadableDeviceIsReported) {
    TempDir dir;
    // A directory opens read-only but every read fails.
    const RunResult r = RunRequests(dir.path(), dir.path(), {"s4", "w4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "s4 0 00000000");
    // Only the result is fixed here, as all four bytes come from the fallback.
    EXPECT_EQ(lines[1].substr(0, 5), "w4 1 ");
    EXPECT_EQ(CountOccurrences(r.err, kReadReport), 2u) << r.err;
}

}  // namespace
