#include "core/common/safe_assert.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/inherited_descriptors.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::HelperPath;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::RunResult;

const char kReport[] = "Assertion failed: x == 1, file core/common/sample, line 42";

RunResult RunAssert(const std::vector<std::string>& args, const char* policy,
                    const char* log_target = nullptr) {
    RunOptions options;
    options.unset_env = {"VELTRAN_SAFE_ASSERT", "VELTRAN_SAFE_ASSERT_LOGFILE"};
    if (policy) options.set_env["VELTRAN_SAFE_ASSERT"] = policy;
    if (log_target) options.set_env["VELTRAN_SAFE_ASSERT_LOGFILE"] = log_target;
    return RunProgram(HelperPath("assert_helper"), args, options);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(SafeAssertTest, DefaultPolicyWritesReportAndStackToStandardError) {
    const RunResult r = RunAssert({"safe", "x == 1"}, nullptr);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "returned 1\n");
    const auto lines = Lines(r.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], kReport);
    // Frame lines: "<module> ( <function>  + <offset>) <rest>".
    EXPECT_NE(lines[1].find(" ( "), std::string::npos) << lines[1];
    EXPECT_NE(r.err.find("main"), std::string::npos) << r.err;
}

class SilentPolicyTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SilentPolicyTest, AssertionsAreOffAndReturnFalse) {
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, GetParam());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "returned 0\n");
    EXPECT_EQ(r.err, "");
}

// An unknown word switches assertions off whatever the other words say; so does a mask of -1.
INSTANTIATE_TEST_SUITE_P(Policies, SilentPolicyTest,
                         ::testing::Values("log quiet", "0", "-1", "abort nonsense"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(SafeAssertTest, AbortMaskInHexWithAndWithoutPrefix) {
    for (const char* policy : {"0x20", "20", "abort"}) {
        const RunResult r = RunAssert({"safe", "x == 1", "event"}, policy);
        EXPECT_EQ(r.signal, SIGABRT) << policy;
        EXPECT_EQ(r.out, "") << policy;
        EXPECT_EQ(r.err, "") << policy;
    }
}

TEST(SafeAssertTest, LogAndStackToStandardOutputWithoutEvent) {
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, "log stack", "stdout");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], kReport);
    EXPECT_EQ(lines.back(), "returned 1");
    EXPECT_EQ(r.out.find("event "), std::string::npos);
}

TEST(SafeAssertTest, BreakWithoutDebuggerDoesNothing) {
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, "break");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "returned 1\n");
    EXPECT_EQ(r.err, "");
}

TEST(SafeAssertTest, EventReceivesReportThenCollectedStack) {
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, "event stack");
    EXPECT_EQ(r.err, "");
    const std::string first = std::string("event 5 0 27 [") + kReport + "]\n";
    ASSERT_EQ(r.out.compare(0, first.size(), first), 0) << r.out;
    const std::string rest = r.out.substr(first.size());
    ASSERT_EQ(rest.compare(0, 14, "event 5 0 27 ["), 0) << rest;
    // The stack text joins its lines with line feeds and has none at its end.
    EXPECT_NE(rest.find('\n'), rest.find("]\nreturned 1\n"));
    EXPECT_NE(rest.find("]\nreturned 1\n"), std::string::npos);
    EXPECT_EQ(rest.find("\n]"), std::string::npos);
}

TEST(SafeAssertTest, EventWithoutStackIsCalledOnce) {
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, "0x08");
    EXPECT_EQ(r.out, std::string("event 5 0 27 [") + kReport + "]\nreturned 1\n");
}

TEST(SafeAssertTest, LogFileIsAppendedTo) {
    test_support::TempDir dir;
    const std::string log = dir.WriteFile("assert.log", "earlier\n");
    RunAssert({"safe", "x == 1"}, "log", log.c_str());
    const RunResult r = RunAssert({"safe", "y"}, "0x4", log.c_str());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test_support::ReadFileOrDie(log),
              std::string("earlier\n") + kReport +
                  "\nAssertion failed: y, file core/common/sample, line 42\n");
}

TEST(SafeAssertTest, TheLogFileIsCloseOnExec) {
    test_support::TempDir dir;
    const std::string log = dir.Join("assert.log");
    const std::string report = dir.Join("fds");
    const RunResult r = RunAssert({"exec", HelperPath("child_process_helper"), "fdlist:" + report},
                                  "log", log.c_str());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test_support::ReadFileOrDie(log), std::string(kReport) + "\n");
    for (const auto& [number, what] : test_support::ReadDescriptorReport(report))
        EXPECT_NE(what, log) << number;
}

TEST(SafeAssertTest, UnopenableLogFileKeepsStandardError) {
    const RunResult r = RunAssert({"safe", "x == 1"}, "log", "/nonexistent/dir/assert.log");
    EXPECT_EQ(r.err, std::string(kReport) + "\n");
}

TEST(SafeAssertTest, LongReportsAreCutTo539Characters) {
    const std::string expression(600, 'e');
    const RunResult r = RunAssert({"safe", expression}, "log", "stdout");
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 539u);
    EXPECT_EQ(lines[0].compare(0, 18, "Assertion failed: "), 0);
}

TEST(SafeAssertTest, LibcAssertionTexts) {
    RunResult r = RunAssert({"libc", "ptr != 0"}, "log", "stdout");
    EXPECT_EQ(r.out,
              "assert_helper: core/common/sample.cpp:7: Run: Assertion `ptr != 0' failed.\n"
              "returned 1\n");
    r = RunAssert({"perror", "2"}, "log", "stdout");
    EXPECT_EQ(r.out, std::string("assert_helper: core/common/sample.cpp:8: Unexpected error: ") +
                         std::strerror(2) + ".\nreturned 1\n");
}

TEST(SafeAssertTest, NoDebuggerIsAttachedToTheTests) { EXPECT_FALSE(Common::IsDebuggerAttached()); }

TEST(SafeAssertTest, StackDumpStopsWhenTheSinkSaysSo) {
    std::vector<std::string> lines;
    Common::StackDumpRequest request{
        8,
        [](uint32_t index, const char* line, void* context) {
            static_cast<std::vector<std::string>*>(context)->push_back(line);
            return index < 1;
        },
        &lines};
    EXPECT_FALSE(Common::DumpStackTrace(request));
    EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
