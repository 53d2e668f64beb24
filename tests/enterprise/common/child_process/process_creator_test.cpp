/*
 * Runs CreateProcess end to end with real children, from filling in LaunchParameters to the exit
 * code that Wait returns. Output meant for a sink is pumped there and is complete once Wait has
 * returned or the last handle is gone, so the tests read a sink only after that. An input pipe is
 * handed out once by GetInput and has to be closed before a child that reads to end of file can
 * finish. Refused and failed launches throw, and the tests then count descriptors and look for
 * leftover children.
 */
#include "enterprise/common/child_process/process_creator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "enterprise/common/child_process/child_process_errors.h"
#include "tests/enterprise/common/child_process/child_test_util.h"
#include "tests/support/error_expect.h"
#include "tests/support/inherited_descriptors.h"
#include "tests/support/process_runner.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace ChildProcess {
namespace {

using child_test::Wide;
using test_support::RecordingSink;

const std::string kHelper = test_support::HelperPath("child_process_helper");
constexpr char kFile[] = "enterprise/common/child_process/process_creator_posix";

LaunchParameters HelperLaunch(const std::vector<std::string>& commands) {
    LaunchParameters parameters;
    parameters.arguments.push_back(Wide(kHelper));
    for (const std::string& command : commands) parameters.arguments.push_back(Wide(command));
    return parameters;
}

// Runs the launch with standard output pumped into a sink; the sink's data after Wait.
std::string Output(LaunchParameters parameters, int* exit_code = nullptr) {
    auto sink = std::make_shared<RecordingSink>();
    parameters.standard_output = StdHandle::FromSink(sink);
    // Wait returns only after the pump is done, so the data read below is complete; the handle
    // itself is dropped at the end of this statement.
    const int status = CreateProcess(parameters)->Wait();
    if (exit_code) *exit_code = status;
    return sink->data;
}

// A launch that succeeds gives a default-constructed error, after its discarded handle has waited
// for the child to end.
Common::Error LaunchError(const LaunchParameters& parameters) {
    try {
        CreateProcess(parameters);
    } catch (const Common::Error& error) {
        return error;
    }
    return Common::Error();
}

bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(ProcessCreatorTest, RunsTheArgumentVectorWithHandlesAsConstructed) {
    test_support::TempDir temp;
    const std::string report = temp.Join("fds");
    LaunchParameters parameters = HelperLaunch({"fdlist:" + report});
    parameters.standard_input = StdHandle();  // default: the null device
    auto child = CreateProcess(parameters);
    EXPECT_GT(child->GetPid(), 0);
    EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(child->GetPid(), -1);
    const auto fds = test_support::ReadDescriptorReport(report);
    EXPECT_EQ(fds.at(0), "/dev/null");
    // Standard output and error were left as LaunchParameters sets them, which means inherited,
    // whereas a plain StdHandle means the null device. The child's two handles must therefore lead
    // where this process's own do.
    for (int handle : {1, 2}) {
        char own[4096];
        const std::string link = "/proc/self/fd/" + std::to_string(handle);
        const ssize_t n = readlink(link.c_str(), own, sizeof own);
        ASSERT_GT(n, 0);
        EXPECT_EQ(fds.at(handle), std::string(own, n)) << "inherited " << handle;
    }
}

TEST(ProcessCreatorTest, BuildsTheArgumentVectorFromArgumentsCommandLineOrShell) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string command_line;
        bool shell;
        std::string output;
    };
    // Quotes group words and are removed: the second case splits into the helper's path, args, two
    // words and a"b. For the shell, $0 is /bin/bash when only a script is given; with arguments,
    // the first is the script and the next ones fill $0 and $1, here zero and one. Arguments take
    // precedence over the command line, so the text "ignored" never runs.
    const Case cases[] = {
        {"arguments", {kHelper, "args", "two words"}, "", false, kHelper + "\nargs\ntwo words\n"},
        {"command line",
         {},
         kHelper + " args 'two words' \"a\\\"b\"",
         false,
         kHelper + "\nargs\ntwo words\na\"b\n"},
        {"shell command line", {}, "printf '%s|' \"$0\" hi", true, "/bin/bash|hi|"},
        {"shell arguments",
         {"printf '%s|' \"$0\" \"$1\"", "zero", "one"},
         "ignored",
         true,
         "zero|one|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchParameters parameters;
        for (const std::string& argument : c.arguments)
            parameters.arguments.push_back(Wide(argument));
        parameters.command_line = Wide(c.command_line);
        parameters.run_through_shell = c.shell;
        EXPECT_EQ(Output(parameters), c.output);
    }
}

TEST(ProcessCreatorTest, RefusesBadLaunchesBeforeAnythingIsStarted) {
    auto sink = std::make_shared<RecordingSink>();
    struct Case {
        const char* name;
        LaunchParameters parameters;
        test_support::ExpectedError expected;
        bool tokenizer_cause;
    };
    std::vector<Case> cases;
    auto command = [](const char* text) {
        LaunchParameters parameters;
        parameters.command_line = Wide(text);
        return parameters;
    };
    // Blank text holds no words and is refused just like empty text; only the open quote fails in
    // the tokenizer and so carries a cause.
    cases.push_back({"empty command line",
                     command(""),
                     {kErrorCommandLine, kMessageCommandLine, kFile, "ParseCommandLine", 154},
                     false});
    cases.push_back({"blank command line",
                     command(" \t "),
                     {kErrorCommandLine, kMessageCommandLine, kFile, "ParseCommandLine", 154},
                     false});
    cases.push_back({"unterminated quote",
                     command("prog 'open"),
                     {kErrorCommandLine, kMessageCommandLine, kFile, "ParseCommandLine", 151},
                     true});
    const test_support::ExpectedError no_sink = {kErrorEmptySink, kMessageEmptySink, kFile,
                                                 "PrepareCommunication", 196};
    const test_support::ExpectedError no_error_sink = {kErrorEmptySink, kMessageEmptySink, kFile,
                                                       "PrepareCommunication", 200};
    const test_support::ExpectedError bad_mode = {kErrorBadHandleMode, 0, kFile,
                                                  "RedirectStdHandle", 176};
    // p is rebuilt before each change, so that a case holds a single fault and the mode set for
    // the one before does not linger.
    LaunchParameters p = HelperLaunch({});
    p.standard_output.mode = StdHandle::Pipe;
    cases.push_back({"output pipe without sink", p, no_sink, false});
    p = HelperLaunch({});
    p.standard_error.mode = StdHandle::Pipe;
    cases.push_back({"error pipe without sink", p, no_error_sink, false});
    for (int handle = 0; handle < 3; ++handle) {
        p = HelperLaunch({});
        StdHandle& h = handle == 0   ? p.standard_input
                       : handle == 1 ? p.standard_output
                                     : p.standard_error;
        h.mode = 7;
        cases.push_back({"mode 7", p, bad_mode, false});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int open_before = child_test::CountOpenDescriptors();
        const Common::Error error = LaunchError(c.parameters);
        EXPECT_TRUE(test_support::ErrorIs(error, c.expected));
        if (c.expected.code == kErrorCommandLine) {
            EXPECT_EQ(child_test::WideParameter(error, "cmdline"), c.parameters.command_line);
            EXPECT_EQ(child_test::ParameterNames(error), "cmdline,$module");
            const Common::ErrorInfo* cause = error.GetHead()->next;
            EXPECT_EQ(cause != nullptr, c.tokenizer_cause);
            if (cause) {
                EXPECT_EQ(cause->code, 10u);
            }
        }
        EXPECT_EQ(child_test::CountOpenDescriptors(), open_before);
        EXPECT_TRUE(NoChildLeft());
    }

    // A merged standard error is not looked at.
    LaunchParameters merged = HelperLaunch({"err:merged"});
    merged.merge_error_into_output = true;
    merged.standard_error.mode = 7;
    EXPECT_EQ(Output(merged), "merged");
    // A pipe without a sink was refused above. Here the mode of standard error does not count,
    // because its text goes into standard output's sink.
    merged.standard_error.mode = StdHandle::Pipe;
    EXPECT_EQ(Output(merged), "merged");
}

TEST(ProcessCreatorTest, AStartFailureIsThrownAndNothingIsLeft) {
    LaunchParameters parameters;
    parameters.arguments = {u"no-such-program-7f3a"};
    // The sink makes the launch open a pipe before the program fails to start, which gives the
    // descriptor count below something to catch.
    parameters.standard_output = StdHandle::FromSink(std::make_shared<RecordingSink>());
    const int open_before = child_test::CountOpenDescriptors();
    const Common::Error error = LaunchError(parameters);
    EXPECT_EQ(error.GetCode(), kErrorPlatformCall);
    EXPECT_EQ(child_test::NarrowParameter(error, "libcCall"), "execvp");
    EXPECT_EQ(child_test::PosixCause(error), ENOENT);
    EXPECT_EQ(child_test::CountOpenDescriptors(), open_before);
    EXPECT_TRUE(NoChildLeft());
}

TEST(ProcessCreatorTest, PumpsOutputAndErrorIntoTheirSinksBeforeWaitReturns) {
    auto out = std::make_shared<RecordingSink>();
    auto err = std::make_shared<RecordingSink>();
    LaunchParameters parameters = HelperLaunch({"bytes:10000", "err:problem", "exit:3"});
    parameters.standard_output = StdHandle::FromSink(out);
    parameters.standard_error = StdHandle::FromSink(err);
    auto child = CreateProcess(parameters);
    // Dropping the parameters leaves the test with one reference to each sink, so the count of 1
    // at the end shows that the library let go of its own.
    parameters = LaunchParameters();  // the library keeps references of its own
    EXPECT_EQ(child->Wait(), 3);
    EXPECT_EQ(out->data.size(), 10000u);
    // Byte i has the value i % 251, so byte 4096 is 80. As 4096 is no multiple of 251, a lost or
    // repeated block of that size would break the pattern.
    for (size_t i = 0; i < out->data.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(out->data[i]), i % 251) << i;
    // With pieces of at most 4096 bytes, the 10000 bytes need three writes or more, yet the sink
    // is flushed just once.
    for (const uint64_t piece : out->write_sizes) EXPECT_LE(piece, 4096u);
    EXPECT_EQ(out->flushes, 1);
    EXPECT_EQ(err->data, "problem");
    EXPECT_EQ(out.use_count(), 1) << "Wait released the library's references";
}

TEST(ProcessCreatorTest, AFailedSinkDoesNotHangTheWait) {
    auto out = std::make_shared<RecordingSink>();
    out->fail_after_bytes = 1;
    // The output is far larger than a pipe holds. If the pump kept the pipe open but stopped
    // reading after the sink failed, the child would block in its write and Wait would never
    // return.
    LaunchParameters parameters = HelperLaunch({"bytes:2000000", "exit:0"});
    parameters.standard_output = StdHandle::FromSink(out);
    EXPECT_EQ(CreateProcess(parameters)->Wait(), 0);
    EXPECT_EQ(out->write_sizes.size(), 1u);
    EXPECT_EQ(out->flushes, 0);
}

TEST(ProcessCreatorTest, FilesDirectoryEnvironmentAndMerge) {
    test_support::TempDir temp;
    const std::string input = temp.WriteFile("in", "input text");
    const std::string output = temp.Join("out");
    LaunchParameters parameters = HelperLaunch({"cat", "cwd", "env:VELTRAN_TEST_SET", "err:E"});
    parameters.standard_input.mode = StdHandle::File;
    parameters.standard_input.path = Wide(input);
    parameters.standard_output.mode = StdHandle::File;
    parameters.standard_output.path = Wide(output);
    parameters.merge_error_into_output = true;
    parameters.working_directory = Wide(temp.path());
    parameters.environment[u"VELTRAN_TEST_SET"] = u"value";
    EXPECT_EQ(CreateProcess(parameters)->Wait(), 0);
    // The input has no newline, so the directory follows it directly. E comes last because the
    // merged handles share one file position; a separate open would start at 0 and overwrite the
    // first letter.
    EXPECT_EQ(test_support::ReadFileOrDie(output),
              "input text" + temp.path() + "\nVELTRAN_TEST_SET=value\nE");
}

TEST(ProcessCreatorTest, WaitKillAndGetInputFollowTheirRules) {
    // A child ended by a signal, by itself or by Kill.
    EXPECT_EQ(CreateProcess(HelperLaunch({"raise:15"}))->Wait(), -1);
    auto sleeper = CreateProcess(HelperLaunch({"sleep:20000"}));
    const auto start = std::chrono::steady_clock::now();
    sleeper->Kill();
    // The -1 and the time limit below show that Kill ended the child and not the end of its sleep.
    EXPECT_EQ(sleeper->Wait(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(sleeper->Wait(), -1) << "a second Wait returns at once";
    // Wait has reaped the child, and the system may give its pid to another process, which a
    // signal sent now would hit.
    sleeper->Kill();  // nothing happens after Wait

    auto child = CreateProcess(HelperLaunch({"exit:4"}));
    EXPECT_EQ(child->GetInput(), nullptr) << "standard input is not a pipe";
    EXPECT_EQ(child->Wait(), 4);
}

TEST(ProcessCreatorTest, TheInputPipeFeedsTheChildAndItsEndGivesEndOfFile) {
    auto out = std::make_shared<RecordingSink>();
    LaunchParameters parameters = HelperLaunch({"cat", "out:|done"});
    parameters.standard_input.mode = StdHandle::Pipe;
    parameters.standard_output = StdHandle::FromSink(out);
    auto child = CreateProcess(parameters);
    std::unique_ptr<o_file> input = child->GetInput();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(child->GetInput(), nullptr) << "only once";
    uint64_t written = 0;
    input->Write("fed", 3, written);
    EXPECT_EQ(written, 3u);
    // The test has owned the input since GetInput. Releasing it closes the write end; otherwise
    // cat would never see end of file and Wait would not return.
    input.reset();
    EXPECT_EQ(child->Wait(), 0);
    EXPECT_EQ(out->data, "fed|done");
}

TEST(ProcessCreatorTest, ThePipesOfARunningChildAreCloseOnExec) {
    const auto before = test_support::InheritedDescriptors();
    auto out = std::make_shared<RecordingSink>();
    auto err = std::make_shared<RecordingSink>();
    LaunchParameters parameters = HelperLaunch({"cat"});
    parameters.standard_input.mode = StdHandle::Pipe;
    parameters.standard_output = StdHandle::FromSink(out);
    parameters.standard_error = StdHandle::FromSink(err);
    auto child = CreateProcess(parameters);
    // The child is still running here, as cat waits for input, so the pipes of all three handles
    // are in use while the descriptors are compared.
    EXPECT_EQ(test_support::NewDescriptors(before, test_support::InheritedDescriptors()),
              (std::map<int, std::string>{}));
    child->GetInput().reset();
    EXPECT_EQ(child->Wait(), 0);
}

TEST(ProcessCreatorTest, WritingToAChildThatHasEndedLeavesTheInstallerRunning) {
    LaunchParameters parameters = HelperLaunch({"exit:0"});
    parameters.standard_input.mode = StdHandle::Pipe;
    auto child = CreateProcess(parameters);
    std::unique_ptr<o_file> input = child->GetInput();
    // After the wait the child no longer reads from the pipe. A write without a reader raises
    // SIGPIPE, which ends a process by default, so Write has to report an error on the file
    // instead.
    EXPECT_EQ(child->Wait(), 0);
    uint64_t written = 99;
    input->Write("late", 4, written);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(input->error.GetCode(), kFileErrorPipeClosed);
    input->Write("late", 4, written);
    EXPECT_EQ(written, 0u);
}

TEST(ProcessCreatorTest, ReleasingTheLastHandleWaitsAndClosesAnUntakenInput) {
    auto out = std::make_shared<RecordingSink>();
    // The pause before "ended" means that a release which did not wait would find the sink still
    // empty.
    LaunchParameters parameters = HelperLaunch({"cat", "sleep:200", "out:ended"});
    parameters.standard_input.mode = StdHandle::Pipe;
    parameters.standard_output = StdHandle::FromSink(out);
    auto child = CreateProcess(parameters);
    const int pid = child->GetPid();
    child.reset();  // the child sees end of file on its input, then ends
    EXPECT_EQ(out->data, "ended");
    // waitpid would give 0 for a running child and the pid for one not yet reaped; -1 means that
    // it is neither.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "already reaped";
}

}  // namespace
}  // namespace ChildProcess
