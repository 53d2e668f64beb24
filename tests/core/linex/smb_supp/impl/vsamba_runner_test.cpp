/*
 * Runs a scripted fake helper through the runner and checks what the child process receives and
 * what the caller gets back. A test first gives the fake its answers, then starts it, and
 * afterwards reads the recorded calls with their descriptors, environment and ignored signals.
 * Output lines reach the Collect callback, and the exit status is the return value. Checks that
 * depend on process-wide settings, the descriptor limit and the SIGPIPE disposition, run in a
 * separate program so that this process keeps its own.
 */
#include "core/linex/smb_supp/impl/vsamba_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/linex/smb_supp/impl/smb_browser_detail.h"
#include "tests/core/linex/smb_supp/impl/browser_test_support.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// The context has to point to a Lines object, as the cast cannot check it.
void Collect(const std::string& line, void* context) {
    static_cast<Lines*>(context)->push_back(line);
}

// Signal numbers start at 1 but bits at 0: SIGPIPE is 13 on Linux, so its bit is 12.
bool SigpipeIgnored(const smb_test::FakeCall& call) {
    return (call.ignored_signals >> (SIGPIPE - 1)) & 1;
}

bool HasCapability(int capability) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The label is 7 characters long; what follows is a hexadecimal mask with one bit per
        // capability. stoull skips the white space in front of it.
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> capability) & 1;
    }
    return false;
}

using VsambaRunnerTest = smb_test::FakeHelperTest;

TEST_F(VsambaRunnerTest, HelperGetsNullStreamsAndNothingElse) {
    // A descriptor that a careless start would hand on.
    const int inherited = open("/dev/zero", O_RDONLY);
    // A number of 2 or less would be one of the standard streams and could not show whether a
    // further descriptor leaks.
    ASSERT_GT(inherited, 2);
    fake_.Answer({"masters"}, 0, "x\n");
    Lines lines;
    EXPECT_EQ(RunVsambaAndWait({"masters"}, Collect, &lines), 0);
    // Without a callback nobody reads the output, so the helper's standard output is expected to
    // be /dev/null and not a pipe.
    EXPECT_EQ(RunVsambaAndWait({"masters"}, nullptr, nullptr), 0);
    close(inherited);
    EXPECT_EQ(lines, Lines{"x"});

    const std::vector<smb_test::FakeCall> calls = fake_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const smb_test::FakeCall& call : calls) {
        // Three entries mean just the standard streams, so the descriptor opened above did not
        // reach the helper.
        EXPECT_EQ(call.fds.size(), 3u);
        EXPECT_EQ(call.fds.at(0), "/dev/null");
        EXPECT_EQ(call.fds.at(2), "/dev/null");
        EXPECT_TRUE(SigpipeIgnored(call));
    }
    EXPECT_EQ(calls[0].fds.at(1).rfind("pipe:", 0), 0u) << calls[0].fds.at(1);
    EXPECT_EQ(calls[1].fds.at(1), "/dev/null");
}

TEST_F(VsambaRunnerTest, HelperGetsTheGivenEnvironmentElseThisOne) {
    fake_.Answer({"env"}, 0);
    std::string own = "SMB_RUNNER_TEST_OWN=1";
    char* given[] = {own.data(), nullptr};
    // The first entry is left null for RunVsamba to fill in with the helper's path, as the last
    // check of this test shows. The array must therefore be writable.
    const char* argv[] = {nullptr, "env", nullptr};
    EXPECT_EQ(WaitVsamba(RunVsamba(argv, nullptr, nullptr, given)), 0);
    EXPECT_EQ(WaitVsamba(RunVsamba(argv, nullptr, nullptr, nullptr)), 0);
    const std::vector<smb_test::FakeCall> calls = fake_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    // A given environment replaces this process's own entirely; nothing is merged in.
    EXPECT_EQ(calls[0].env, std::vector<std::string>{own});
    std::vector<std::string> ours;
    for (char** entry = environ; *entry != nullptr; ++entry) ours.push_back(*entry);
    EXPECT_EQ(calls[1].env, ours);
    EXPECT_EQ(std::string(argv[0]), fake_.path());
}

TEST_F(VsambaRunnerTest, LinesArriveWholeUpToTheLimit) {
    const std::string long_line(5000, 'a'), limit(kMaxVsambaLine, 'b');
    // A line of exactly kMaxVsambaLine characters arrives, while one character more drops the
    // whole line and not just its end. Reading goes on with the next line, so "after" and "last"
    // still come. Text without a final newline is not delivered, but an empty line is.
    struct Case {
        std::string output;
        Lines lines;
    } const kCases[] = {
        {"one\ntwo\n\nno newline at the end", {"one", "two", ""}},
        {long_line + "\n" + std::string(100000, 'c') + "\nafter\n", {long_line, "after"}},
        {limit + "\n" + limit + "d\nlast\n", {limit, "last"}},
        {"", {}},
    };
    for (const Case& c : kCases) {
        fake_.ClearAnswers();
        fake_.Answer({"shares"}, 0, c.output);
        Lines lines;
        EXPECT_EQ(RunVsambaAndWait({"shares"}, Collect, &lines), 0);
        // The sizes must match before the loop indexes both lists.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], c.lines[i]) << i;
    }
}

TEST_F(VsambaRunnerTest, ExitStatusAndSignal) {
    fake_.Answer({"status", "*"}, 5, "partial line\n");
    fake_.Answer({"killed"}, 0, "before\n", false, SIGKILL);
    Lines lines;
    EXPECT_EQ(RunVsambaAndWait({"status", "HOST"}, Collect, &lines), 5);
    // A helper ended by a signal has no exit status and gives -1, yet the line it wrote before
    // that is still delivered.
    EXPECT_EQ(RunVsambaAndWait({"killed"}, Collect, &lines), -1);
    EXPECT_EQ(lines, (Lines{"partial line", "before"}));
    // 99 is the fake's own status for a command that no answer matches.
    EXPECT_EQ(RunVsambaAndWait({"unscripted"}, nullptr, nullptr), 99);
    // A process id of -1, as from a failed start, gives -1 too.
    EXPECT_EQ(WaitVsamba(-1), -1);
}

TEST_F(VsambaRunnerTest, FirstExecutableOfTheTableIsTakenElseTheFirst) {
    const std::string missing = temp_.Join("missing");
    const std::string plain = temp_.WriteFile("plain", "not a program");
    // One entry does not exist and one exists but is no program; the search has to pass over both
    // and reach the fake.
    const char* table[] = {missing.c_str(), plain.c_str(), fake_.path().c_str(), nullptr};
    LinuxEx::detail::SetHelperPathsForTesting(table);
    EXPECT_EQ(std::string(FindVsambaBinary()), fake_.path());
    const char* none[] = {missing.c_str(), plain.c_str(), nullptr};
    LinuxEx::detail::SetHelperPathsForTesting(none);
    EXPECT_EQ(std::string(FindVsambaBinary()), missing);
    // With nothing executable in the table the first path is still tried, and the failure to run
    // it shows as status 127.
    EXPECT_EQ(RunVsambaAndWait({"masters"}, nullptr, nullptr), 127);
}

TEST_F(VsambaRunnerTest, WithoutAnyHelperTheBuiltInFirstPathFails) {
    const char* const* builtin = LinuxEx::detail::GetHelperPathTable();
    ASSERT_STREQ(builtin[0], "/bin/vsamba");
    ASSERT_STREQ(builtin[1], "/usr/lib/Veltran/vsamba");
    ASSERT_EQ(builtin[2], nullptr);
    for (int i = 0; i < 2; ++i) {
        // An installed helper would be found and run, so the failure expected below could not be
        // tested on such a machine.
        if (access(builtin[i], F_OK) == 0) GTEST_SKIP() << builtin[i] << " exists on this machine";
    }
    LinuxEx::detail::SetHelperPathsForTesting(nullptr);
    EXPECT_STREQ(FindVsambaBinary(), "/bin/vsamba");
    Lines lines;
    EXPECT_EQ(RunVsambaAndWait({"masters"}, Collect, &lines), 127);
    EXPECT_TRUE(lines.empty());
}

TEST_F(VsambaRunnerTest, StartsFastUnderTheHighestDescriptorLimit) {
    fake_.Answer({"masters"}, 0, "done\n");
    // The helper program raises its own limit and holds a descriptor at the very top, so a start
    // that went through the whole range one by one would take longest here.
    const test_support::RunResult r = test_support::RunProgram(
        test_support::HelperPath("vsamba_runner_helper"), {"limit:" + fake_.path()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // "limit <soft limit> ms <milliseconds of the run> lines <lines read>"
    int limit = 0, ms = -1, lines = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "limit %d ms %d lines %d", &limit, &ms, &lines), 3)
        << r.out;
    // Without CAP_SYS_RESOURCE the hard limit stays where it is.
    EXPECT_GE(limit, 1024);
    if (HasCapability(CAP_SYS_RESOURCE)) {
        // With the capability the program can raise the hard limit too, so its full request of
        // 1048576 must be in force. Otherwise the limit is whatever the machine allows.
        EXPECT_EQ(limit, 1048576);
    }
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(lines, 1);
    const std::vector<smb_test::FakeCall> calls = fake_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fds.size(), 3u);  // the descriptor at the top of the range stayed behind
}

TEST_F(VsambaRunnerTest, CallersSigpipeDispositionStays) {
    fake_.Answer({"masters"}, 0, "x\n");
    const test_support::RunResult r = test_support::RunProgram(
        test_support::HelperPath("vsamba_runner_helper"), {"sigpipe:" + fake_.path()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Each line gives the caller's disposition before and after one run. The pairs must match
    // although the helper itself starts with SIGPIPE ignored in all three runs, as the loop below
    // checks.
    EXPECT_EQ(r.out, "default default\nhandler handler\nignored ignored\n");
    const std::vector<smb_test::FakeCall> calls = fake_.Calls();
    ASSERT_EQ(calls.size(), 3u);
    for (const smb_test::FakeCall& call : calls) EXPECT_TRUE(SigpipeIgnored(call));
}

}  // namespace
