/*
 * Tests failed assertions by running assert_helper in its own process, as a policy may abort it or
 * stop it at a breakpoint. The policy and the log target travel in two environment variables, and
 * the tests judge the exit, the captured streams and the log file. A policy is a list of words or
 * a hexadecimal mask, and both forms are tried. Where a report must survive an abort or a trap, it
 * is checked down to its last line. The last two tests call the library directly in the test
 * program.
 */
#include "core/common/safe_assert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/inherited_descriptors.h"
#include "tests/support/process_runner.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"

namespace {

using test_support::HelperPath;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::RunResult;
using test_support::SplitLines;

const char kReport[] = "Assertion failed: x == 1, file core/common/sample, line 42";

// Both variables are removed first, so settings of the surrounding environment cannot leak in. A
// null policy or log target therefore tests the default, and an empty stdout_path leaves standard
// output captured in the result.
RunResult RunAssert(const std::vector<std::string>& args, const char* policy,
                    const char* log_target = nullptr, const std::string& stdout_path = "") {
    RunOptions options;
    options.unset_env = {"VELTRAN_SAFE_ASSERT", "VELTRAN_SAFE_ASSERT_LOGFILE"};
    if (policy) options.set_env["VELTRAN_SAFE_ASSERT"] = policy;
    if (log_target) options.set_env["VELTRAN_SAFE_ASSERT_LOGFILE"] = log_target;
    options.stdout_path = stdout_path;
    return RunProgram(HelperPath("assert_helper"), args, options);
}

TEST(SafeAssertTest, DefaultPolicyWritesReportAndStackToStandardError) {
    const RunResult r = RunAssert({"safe", "x == 1"}, nullptr);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "returned 1\n");
    const auto lines = SplitLines(r.err);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], kReport);
    // Frame lines: "<module> ( <function>  + <offset>) <rest>".
    EXPECT_NE(lines[1].find(" ( "), std::string::npos) << lines[1];
    // Function names have to be resolved, not just addresses printed; main is one the helper is
    // sure to have on its stack.
    EXPECT_NE(r.err.find("main"), std::string::npos) << r.err;
}

class SilentPolicyTest : public ::testing::TestWithParam<const char*> {};

// The helper is asked for its event output too, so the single line on standard output also shows
// that no event was delivered.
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
    // All three mean the same, as a mask is read as hexadecimal even without a prefix. Read as
    // decimal, 20 would be 0x14, which lacks the abort bit 0x20 and has the log bit 0x04.
    for (const char* policy : {"0x20", "20", "abort"}) {
        const RunResult r = RunAssert({"safe", "x == 1", "event"}, policy);
        EXPECT_EQ(r.signal, SIGABRT) << policy;
        // Even "returned" is missing, since the abort comes before the call can return.
        EXPECT_EQ(r.out, "") << policy;
        EXPECT_EQ(r.err, "") << policy;
    }
}

TEST(SafeAssertTest, LogAndStackToStandardOutputWithoutEvent) {
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, "log stack", "stdout");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = SplitLines(r.out);
    // The report, at least one stack frame and the helper's own last line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], kReport);
    EXPECT_EQ(lines.back(), "returned 1");
    // The helper was started with "event", but the policy lacks that word, so nothing may be
    // delivered.
    EXPECT_EQ(r.out.find("event "), std::string::npos);
}

// The assertion still counts as switched on, which the returned 1 shows, but without a debugger
// there must be no trap, as that would end the process.
TEST(SafeAssertTest, BreakWithoutDebuggerDoesNothing) {
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, "break");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "returned 1\n");
    EXPECT_EQ(r.err, "");
}

TEST(SafeAssertTest, EventReceivesReportThenCollectedStack) {
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, "event stack");
    // Without "log" in the policy the stack goes to the event alone and nothing reaches standard
    // error.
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
    // 0x08 is the mask for "event" alone. The exact comparison leaves no room for a second call
    // with a stack.
    const RunResult r = RunAssert({"safe", "x == 1", "event"}, "0x08");
    EXPECT_EQ(r.out, std::string("event 5 0 27 [") + kReport + "]\nreturned 1\n");
}

TEST(SafeAssertTest, LogFileIsAppendedTo) {
    test_support::TempDir dir;
    const std::string log = dir.WriteFile("assert.log", "earlier\n");
    RunAssert({"safe", "x == 1"}, "log", log.c_str());
    // 0x4 is the mask for "log", so the word and the mask both have to append to the same file.
    // The line written before the first run must survive both.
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
    // Shows that the log was really opened and written before the exec. Without this, its absence
    // from the descriptor list would prove nothing.
    EXPECT_EQ(test_support::ReadFileOrDie(log), std::string(kReport) + "\n");
    for (const auto& [number, what] : test_support::ReadDescriptorReport(report))
        EXPECT_NE(what, log) << number;
}

TEST(SafeAssertTest, UnopenableLogFileKeepsStandardError) {
    const RunResult r = RunAssert({"safe", "x == 1"}, "log", "/nonexistent/dir/assert.log");
    // The report is neither lost nor joined by a complaint about the file: standard error holds
    // exactly the one line.
    EXPECT_EQ(r.err, std::string(kReport) + "\n");
}

// The log targets an operator can choose, each read back the way the operator would.
enum class LogTarget { kLogFile, kStdoutFile, kStdoutPipe, kStderr };

const struct {
    LogTarget target;
    const char* name;
} kLogTargets[] = {{LogTarget::kLogFile, "log file"},
                   {LogTarget::kStdoutFile, "stdout to a file"},
                   {LogTarget::kStdoutPipe, "stdout to a pipe"},
                   {LogTarget::kStderr, "stderr"}};

// How a run reaches a target: the value of VELTRAN_SAFE_ASSERT_LOGFILE, the file standard output
// is redirected to (empty: the runner's pipe) and the file that then holds the log (empty: one
// of the captured streams).
struct TargetSetup {
    std::string logfile;
    std::string stdout_path;
    std::string log_path;
};

// Gives the settings for one target, with paths inside the given folder. Only the file targets get
// a log_path; for the pipe and standard error it stays empty and the caller takes the text from
// the captured streams.
TargetSetup SetUpTarget(LogTarget target, const test_support::TempDir& dir) {
    switch (target) {
        case LogTarget::kLogFile:
            return {dir.Join("assert.log"), "", dir.Join("assert.log")};
        case LogTarget::kStdoutFile:
            return {"stdout", dir.Join("stdout.txt"), dir.Join("stdout.txt")};
        case LogTarget::kStdoutPipe:
            return {"stdout", "", ""};
        case LogTarget::kStderr:
            return {"stderr", "", ""};
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// The report line, then (with "stack") the frame lines down to the outermost one, each ended by
// its line feed: a report cut anywhere fails.
void ExpectWholeReport(const std::string& log, bool with_stack) {
    // Guards the uses of back() and lines[0] below. A failed ASSERT leaves this function only, so
    // the calling test goes on with its next case.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const auto lines = SplitLines(log);
    EXPECT_EQ(lines[0], kReport);
    if (!with_stack) {
        EXPECT_EQ(lines.size(), 1u) << log;
        return;
    }
    ASSERT_GE(lines.size(), 3u) << log;
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(" ( "), std::string::npos) << lines[i];
    EXPECT_NE(log.find(" ( main "), std::string::npos) << log;
    EXPECT_NE(lines.back().find("_start"), std::string::npos) << log;
}

// Policies that log and then abort, as words and as masks.
const struct {
    const char* policy;
    bool stack;
} kLogAbortPolicies[] = {{"log abort", false}, {"abort stack log", true},
                         {"0x24", false},      {"0x64", true},
                         {"64", true},         {"0X6E", true}};

TEST(SafeAssertTest, AbortKeepsTheWholeReportInEveryLogTarget) {
    for (const auto& p : kLogAbortPolicies) {
        for (const auto& t : kLogTargets) {
            SCOPED_TRACE(std::string(p.policy) + ", " + t.name);
            // A new folder for each pair of policy and target, since log files are appended to and
            // an older report would be counted as well.
            test_support::TempDir dir;
            const TargetSetup setup = SetUpTarget(t.target, dir);
            RunResult r =
                RunAssert({"safe", "x == 1"}, p.policy, setup.logfile.c_str(), setup.stdout_path);
            EXPECT_EQ(r.signal, SIGABRT);
            std::string log;
            // A captured log is swapped out of the result rather than copied. What is left in both
            // streams must then be empty, which shows that the report went to one place only and
            // that the helper did not live to print "returned".
            if (!setup.log_path.empty())
                log = test_support::ReadFileOrDie(setup.log_path);
            else
                log.swap(t.target == LogTarget::kStderr ? r.err : r.out);
            ExpectWholeReport(log, p.stack);
            EXPECT_EQ(r.out + r.err, "");
        }
    }
}

// Runs the helper as a debugger would (traced from its start) and gives what the log file holds
// when the helper stops at its breakpoint trap; nothing when it ends without one.
std::optional<std::string> LogAtBreakpoint(const char* policy, const TargetSetup& setup) {
    // Set in this process because the child inherits its environment through fork, and execl
    // passes it on to the helper.
    test_support::ScopedEnv policy_env("VELTRAN_SAFE_ASSERT");
    test_support::ScopedEnv logfile_env("VELTRAN_SAFE_ASSERT_LOGFILE");
    policy_env.Set(policy);
    logfile_env.Set(setup.logfile.c_str());
    // The descriptor is close-on-exec, but its copy made by dup2 is not, so the helper starts with
    // standard output and without the spare one.
    const int out =
        setup.stdout_path.empty()
            ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
            : ::open(setup.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return std::nullopt;
    const std::string helper = HelperPath("assert_helper");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        // Makes this process traced by its parent, so that a successful execl stops it with
        // SIGTRAP before the helper runs.
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execl(helper.c_str(), helper.c_str(), "safe", "x == 1", static_cast<char*>(nullptr));
        // Reached only if execl fails. The parent then sees an exit in place of a stop and gives
        // no value.
        _exit(127);
    }
    ::close(out);
    if (pid < 0) return std::nullopt;
    int status = 0;
    // The first stop is the exec; after it, other signals are passed on until the trap.
    waitpid(pid, &status, 0);
    if (!WIFSTOPPED(status)) return std::nullopt;
    // If the test program dies, the stopped helper is killed with it and does not stay behind.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_EXITKILL);
    // Zero for the first round drops the exec's own SIGTRAP, which would otherwise be delivered to
    // the helper and end it.
    int pass_on = 0;
    for (;;) {
        ptrace(PTRACE_CONT, pid, nullptr, pass_on);
        waitpid(pid, &status, 0);
        if (!WIFSTOPPED(status)) return std::nullopt;
        if (WSTOPSIG(status) == SIGTRAP) break;
        pass_on = WSTOPSIG(status);
    }
    // Read while the helper is stopped, so text still held in its buffers would be missing.
    // Reading after its end could hide that, as a normal exit flushes them.
    std::optional<std::string> log = test_support::ReadFileOrDie(setup.log_path);
    // The helper is not resumed. Killing it and waiting once more leaves no stopped or zombie
    // process for the next case.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return log;
}

TEST(SafeAssertTest, BreakUnderADebuggerFindsTheWholeReportLogged) {
    // 0x45 is break 0x01, log 0x04 and stack 0x40. The last case has no break word but must trap
    // too, and before its abort: a SIGABRT would be passed on and end the helper, leaving no
    // value.
    const struct {
        const char* policy;
        bool stack;
    } kCases[] = {{"log break", false},
                  {"break log stack", true},
                  {"0x45", true},
                  {"msgbox log abort", false}};
    for (const auto& c : kCases) {
        for (const auto& t : kLogTargets) {
            test_support::TempDir dir;
            const TargetSetup setup = SetUpTarget(t.target, dir);
            if (setup.log_path.empty()) continue;  // the process is stopped: read files only
            SCOPED_TRACE(std::string(c.policy) + ", " + t.name);
            const std::optional<std::string> log = LogAtBreakpoint(c.policy, setup);
            ASSERT_TRUE(log.has_value()) << "no breakpoint trap";
            ExpectWholeReport(*log, c.stack);
        }
    }
}

TEST(SafeAssertTest, LongReportsAreCutTo539Characters) {
    const std::string expression(600, 'e');
    const RunResult r = RunAssert({"safe", expression}, "log", "stdout");
    const auto lines = SplitLines(r.out);
    ASSERT_GE(lines.size(), 1u);
    // The prefix takes 18 of the 539 characters, which leaves room for 521 of the 600 letters, so
    // the file and line no longer fit.
    EXPECT_EQ(lines[0].size(), 539u);
    EXPECT_EQ(lines[0].compare(0, 18, "Assertion failed: "), 0);
}

TEST(SafeAssertTest, LibcAssertionTexts) {
    RunResult r = RunAssert({"libc", "ptr != 0"}, "log", "stdout");
    EXPECT_EQ(r.out,
              "assert_helper: core/common/sample.cpp:7: Run: Assertion `ptr != 0' failed.\n"
              "returned 1\n");
    // The second form takes an error number in place of an expression. The expected text is built
    // with strerror, so the test does not depend on the library's wording for error 2.
    r = RunAssert({"perror", "2"}, "log", "stdout");
    EXPECT_EQ(r.out, std::string("assert_helper: core/common/sample.cpp:8: Unexpected error: ") +
                         std::strerror(2) + ".\nreturned 1\n");
}

TEST(SafeAssertTest, NoDebuggerIsAttachedToTheTests) { EXPECT_FALSE(Common::IsDebuggerAttached()); }

TEST(SafeAssertTest, StackDumpStopsWhenTheSinkSaysSo) {
    std::vector<std::string> lines;
    // The sink has no captures, as it is passed as a plain function, and gets the vector through
    // the context pointer. It accepts index 0 and refuses index 1, so two lines are collected and
    // the dump reports false for being stopped early.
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
