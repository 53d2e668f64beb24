/*
 * Starts real child processes through ForkProcess and checks what the child sees, what the parent
 * gets back and what stays open afterwards. A test fills a ForkContext with arguments, directory,
 * environment and handle settings, starts it, and takes the parent's pipe ends from that same
 * context with TakeParentEnd; the test then has to close those ends and reap the child. Failures
 * in the child arrive as exceptions built from a status record, and the last test feeds such
 * records to GetResultFromPipe without a child. Changes to the umask, signal mask and environment
 * would reach later tests, so they are undone.
 */
#include "enterprise/common/child_process/fork_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "enterprise/common/child_process/child_process_errors.h"
#include "tests/enterprise/common/child_process/child_test_util.h"
#include "tests/support/error_expect.h"
#include "tests/support/fake_programs.h"
#include "tests/support/inherited_descriptors.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace ChildProcess {
namespace {

using child_test::NarrowParameter;
using child_test::PosixCause;
using child_test::Wide;
using child_test::WideParameter;

constexpr char kFile[] = "enterprise/common/child_process/fork_process";

std::vector<StringPair> Arguments(const std::vector<std::string>& arguments) {
    std::vector<StringPair> pairs;
    for (const std::string& argument : arguments) pairs.push_back(MakeStringPair(Wide(argument)));
    return pairs;
}

// The helper's path becomes argument 0 and each command one further argument; the helper carries
// them out in the order given.
std::vector<StringPair> Helper(const std::vector<std::string>& commands) {
    std::vector<std::string> arguments = {test_support::HelperPath("child_process_helper")};
    arguments.insert(arguments.end(), commands.begin(), commands.end());
    return Arguments(arguments);
}

// Runs the context's child to its end; its exit status, or -1 after a signal.
int RunToEnd(ForkContext& context) {
    const int pid = ForkProcess(context);
    int status = 0;
    // A signal can interrupt the wait while the child still runs; stopping there would leave
    // status at 0, which reads as a normal exit with code 0.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads until end of file or an error. End of file comes only when no process holds the write end
// any more, so this blocks for as long as the child keeps its end open.
std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
}

// Starts the context's child, whose standard output is a pipe, and reads it to its end.
std::string OutputOf(ForkContext& context) {
    const int pid = ForkProcess(context);
    const int output = context.TakeParentEnd(1);
    // The pipe is emptied before the wait: a child with more output than the pipe holds blocks in
    // its write, and waiting for it first would never end.
    std::string text = ReadAll(output);
    close(output);
    waitpid(pid, nullptr, 0);
    return text;
}

// With WNOHANG, waitpid gives 0 while a child still runs and a pid for one that has ended but was
// not reaped; only ECHILD means that there is neither.
bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(ForkProcessTest, FailuresInTheChildNameTheirStepAndLeaveNothingBehind) {
    test_support::TempDir temp;
    const std::string missing = temp.Join("missing");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string working_directory;
        std::string input_path;
        const char* call;
        std::u16string file;
        int error_number;
    };
    const Case cases[] = {
        {"unknown program", {"no-such-program-7f3a", "a b"}, "", "", "execvp", u"<none>", ENOENT},
        {"missing directory", {"/bin/true"}, missing, "", "chdir", Wide(missing), ENOENT},
        {"missing input", {"/bin/true"}, "", missing, "open", Wide(missing), ENOENT},
        {"not executable", {temp.WriteFile("plain", "data")}, "", "", "execvp", u"<none>", EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before the context exists, so that descriptors the launch leaves open show up in
        // the comparison at the end.
        const int open_before = child_test::CountOpenDescriptors();
        ForkContext context(Arguments(c.arguments), MakeStringPair(Wide(c.working_directory)), {});
        if (!c.input_path.empty()) context.SetPath(0, MakeStringPair(Wide(c.input_path)));
        context.SetPipe(1);
        try {
            ForkProcess(context);
            ADD_FAILURE() << "started";
        } catch (const Common::Error& error) {
            EXPECT_EQ(error.GetCode(), kErrorPlatformCall);
            EXPECT_EQ(error.GetText(), u"Cannot launch child process due to platform API error.");
            EXPECT_STREQ(error.GetHead()->file, kFile);
            // The step fails in the child, but the error is raised in the parent once it has read
            // the child's report, so this function is named and not the failing step's.
            EXPECT_STREQ(error.GetHead()->function, "GetResultFromPipe");
            EXPECT_EQ(NarrowParameter(error, "libcCall"), c.call);
            EXPECT_EQ(WideParameter(error, "file"), c.file);
            // Arguments are joined with commas and not quoted: the first case gives
            // [no-such-program-7f3a,a b], where the space belongs to the second argument.
            std::u16string command_line = u"[";
            for (size_t i = 0; i < c.arguments.size(); ++i)
                command_line += (i ? u"," : u"") + Wide(c.arguments[i]);
            EXPECT_EQ(WideParameter(error, "cmdline"), command_line + u"]");
            EXPECT_EQ(child_test::ParameterNames(error), c.file == u"<none>"
                                                             ? "cmdline,libcCall,$module"
                                                             : "cmdline,libcCall,file,$module");
            EXPECT_EQ(PosixCause(error), c.error_number);
        }
        // ForkProcess has to reap the failed child itself, because the exception leaves the caller
        // without a pid to wait for.
        EXPECT_TRUE(NoChildLeft());
        // The installer's end of the output pipe stays in the context until it goes.
        const int output = context.TakeParentEnd(1);
        EXPECT_NE(output, -1);
        close(output);
        EXPECT_EQ(child_test::CountOpenDescriptors(), open_before);
    }
}

TEST(ForkProcessTest, StandardHandlesAreSetUpAsAskedAndNothingElseIsInherited) {
    test_support::TempDir temp;
    const std::string input = temp.WriteFile("input", "from the file\n");
    const std::string report = temp.Join("report");
    const int leaked = open(input.c_str(), O_RDONLY);  // not close-on-exec
    ASSERT_GE(leaked, 3);
    struct Case {
        const char* name;
        int modes[3];  // 0 inherit, 1 null, 2 file, 3 pipe
        bool merge;
        const char* expected[3];  // what 0, 1, 2 are in the child; "pipe" matches "pipe:[...]"
    };
    const Case cases[] = {
        {"all null", {1, 1, 1}, false, {"/dev/null", "/dev/null", "/dev/null"}},
        {"file in, pipes out", {2, 3, 3}, false, {"input", "pipe", "pipe"}},
        {"merge", {1, 3, 1}, true, {"/dev/null", "pipe", "pipe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForkContext context(Helper({"fdlist:" + report}), {}, {});
        for (int handle = 0; handle < 3; ++handle) {
            if (c.modes[handle] == 1) context.ClearInherit(handle);
            if (c.modes[handle] == 2) context.SetPath(handle, MakeStringPair(Wide(input)));
            if (c.modes[handle] == 3) context.SetPipe(handle);
        }
        // In the merge case handle 2 was first set to the null device, and the child must still
        // find handle 1's pipe there.
        if (c.merge) context.SetMerge();
        // The pipes are not read here. That cannot stall the child, since fdlist puts its findings
        // into the report file.
        EXPECT_EQ(RunToEnd(context), 0);
        const auto fds = test_support::ReadDescriptorReport(report);
        ASSERT_EQ(fds.size(), 3u) << "only the standard handles are open";
        for (int handle = 0; handle < 3; ++handle) {
            const std::string& what = fds.at(handle);
            const std::string expected = c.expected[handle];
            if (expected == "pipe") {
                EXPECT_EQ(what.rfind("pipe:", 0), 0u) << what;
            } else if (expected == "input") {
                EXPECT_EQ(what, input);
            } else {
                EXPECT_EQ(what, expected);
            }
        }
        if (c.merge) {
            EXPECT_EQ(fds.at(1), fds.at(2));
            EXPECT_EQ(context.TakeParentEnd(2), -1);
        }
    }
    close(leaked);
}

TEST(ForkProcessTest, OutputPipesCarryTheChildsStreamsAndMergeSharesOne) {
    ForkContext context(Helper({"out:to-out ", "err:to-err"}), {}, {});
    context.SetPipe(1);
    context.SetPipe(2);
    // The merge overrides the pipe just asked for on handle 2: the parent gets no end for it, and
    // both texts arrive through handle 1's pipe in the order written.
    context.SetMerge();
    const int pid = ForkProcess(context);
    const int output = context.TakeParentEnd(1);
    EXPECT_EQ(context.TakeParentEnd(2), -1);
    EXPECT_EQ(ReadAll(output), "to-out to-err");
    close(output);
    EXPECT_EQ(waitpid(pid, nullptr, 0), pid);
}

TEST(ForkProcessTest, OutputFilesAreTruncatedOrCreatedWith0644) {
    test_support::TempDir temp;
    const std::string existing = temp.WriteFile("existing", "old contents that are longer");
    const std::string fresh = temp.Join("fresh");
    // With the mask at 0 the new file shows the exact mode asked for. Under a common mask of 022,
    // a request for 0666 would also end as 0644 and go unnoticed. The child inherits the mask, so
    // it stays until the child has ended.
    const mode_t old_mask = umask(0);
    ForkContext context(Helper({"out:new", "err:e"}), {}, {});
    context.SetPath(1, MakeStringPair(Wide(existing)));
    context.SetPath(2, MakeStringPair(Wide(fresh)));
    EXPECT_EQ(RunToEnd(context), 0);
    umask(old_mask);
    // Without truncation only the first three letters would change, leaving "new contents that are
    // longer".
    EXPECT_EQ(test_support::ReadFileOrDie(existing), "new");
    EXPECT_EQ(test_support::ReadFileOrDie(fresh), "e");
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(ForkProcessTest, AnOutputFileIsNeverWrittenThroughALinkInItsPlace) {
    test_support::TempDir temp;
    const std::string precious = temp.WriteFile("precious", "root's own");
    const std::string planted = temp.Join("output");
    ASSERT_EQ(symlink(precious.c_str(), planted.c_str()), 0);
    for (int handle : {1, 2}) {
        SCOPED_TRACE(handle);
        ForkContext context(Helper({"out:written", "err:written"}), {}, {});
        context.SetPath(handle, MakeStringPair(Wide(planted)));
        try {
            ForkProcess(context);
            ADD_FAILURE() << "started";
        } catch (const Common::Error& error) {
            EXPECT_EQ(NarrowParameter(error, "libcCall"), "open");
            EXPECT_EQ(WideParameter(error, "file"), Wide(planted));
            // ELOOP is what open reports when it is told not to follow links and the last part of
            // the path is one.
            EXPECT_EQ(PosixCause(error), ELOOP);
        }
        EXPECT_EQ(test_support::ReadFileOrDie(precious), "root's own");
    }
    // Reading goes on through a link: the child only reads what the installer names.
    ForkContext context(Helper({"cat"}), {}, {});
    context.SetPath(0, MakeStringPair(Wide(planted)));
    context.SetPipe(1);
    EXPECT_EQ(OutputOf(context), "root's own");
}

TEST(ForkProcessTest, TheInstallersPipeEndsAreCloseOnExec) {
    const auto before = test_support::InheritedDescriptors();
    ForkContext context(Helper({"cat"}), {}, {});
    for (int handle = 0; handle < 3; ++handle) context.SetPipe(handle);
    const int pid = ForkProcess(context);
    // Another launch while these ends are held must not inherit any of them.
    EXPECT_EQ(test_support::NewDescriptors(before, test_support::InheritedDescriptors()),
              (std::map<int, std::string>{}));
    // The helper copies its input until end of file, so this end is closed before the output is
    // read; in the other order ReadAll would wait forever.
    close(context.TakeParentEnd(0));
    const int output = context.TakeParentEnd(1);
    EXPECT_EQ(ReadAll(output), "");
    close(output);
    close(context.TakeParentEnd(2));
    EXPECT_EQ(waitpid(pid, nullptr, 0), pid);
}

TEST(ForkProcessTest, TheProgramStartsWithNoSignalBlocked) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    // A blocked set passes through both fork and exec, so the child would start with these two
    // signals blocked if nothing cleared them on the way.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    ForkContext context(Helper({"sigblk"}), {}, {});
    context.SetPipe(1);
    const int pid = ForkProcess(context);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    const int output = context.TakeParentEnd(1);
    // The mask is printed in hexadecimal with one bit per signal, counted from signal 1. SIGTERM
    // (15) and SIGUSR1 (10) left blocked would make it end in 4200.
    EXPECT_EQ(ReadAll(output), "SigBlk:\t0000000000000000\n");
    close(output);
    waitpid(pid, nullptr, 0);
}

TEST(ForkProcessTest, EnvironmentEntriesAreSetOnTopAndTheirPathIsSearched) {
    test_support::TempDir temp;
    test_support::FakeProgramFolder folder(temp.Join("bin"));
    // The program exists in this folder alone, so it is found only if the search uses the PATH
    // meant for the child.
    folder.Add("only-here",
               "echo \"VELTRAN_TEST_INHERITED=$VELTRAN_TEST_INHERITED\"; "
               "echo \"VELTRAN_TEST_ADDED=$VELTRAN_TEST_ADDED\"");
    setenv("VELTRAN_TEST_INHERITED", "kept", 1);
    // Set in the parent and in the launch, so the output tells which value wins; the other
    // variable is set in the parent alone and must come through unchanged.
    setenv("VELTRAN_TEST_ADDED", "replaced", 1);
    Environment environment;
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"PATH", folder.path()},
                                      {"VELTRAN_TEST_ADDED", "new value"}}) {
        environment[name] = {MakeStringPair(Wide(name)), MakeStringPair(Wide(value))};
    }
    ForkContext context(Arguments({"only-here", "x"}), {}, environment);
    context.SetPipe(1);
    EXPECT_EQ(OutputOf(context), "VELTRAN_TEST_INHERITED=kept\nVELTRAN_TEST_ADDED=new value\n");
    unsetenv("VELTRAN_TEST_INHERITED");
    unsetenv("VELTRAN_TEST_ADDED");
    ASSERT_EQ(folder.Calls("only-here").size(), 1u);
    EXPECT_EQ(folder.Calls("only-here")[0][0], folder.path() + "/only-here");
}

TEST(ForkProcessTest, TheErrorReportFileNeverReachesAChild) {
    const char kName[] = "VELTRAN_ERROR_REPORT_FILE";
    for (const bool installer_has_it : {true, false}) {
        SCOPED_TRACE(installer_has_it);
        if (installer_has_it) setenv(kName, "/tmp/installer-report", 1);
        Environment environment;
        // The launch asks for the variable explicitly, and it still must not get through, whether
        // or not the parent has it too.
        environment[kName] = {MakeStringPair(Wide(kName)), MakeStringPair(u"/tmp/asked-for")};
        ForkContext context(Helper({std::string("env:") + kName}), {}, environment);
        context.SetPipe(1);
        EXPECT_EQ(OutputOf(context), std::string(kName) + " unset\n");
        unsetenv(kName);
    }
}

TEST(ForkProcessTest, AnEnvironmentNameThatCannotBeSetFailsBeforeAnythingStarts) {
    for (const std::string name : {"A=B", ""}) {
        Environment environment;
        environment[name] = {MakeStringPair(Wide(name)), MakeStringPair(u"v")};
        ForkContext context(Arguments({"/bin/true"}), {}, environment);
        context.SetPipe(1);
        try {
            ForkProcess(context);
            ADD_FAILURE() << "started";
        } catch (const Common::Error& error) {
            // setenv refuses an empty name or one with an equals sign. The error names ForkProcess
            // and not GetResultFromPipe, as it is raised in the parent before a child exists.
            EXPECT_TRUE(test_support::ErrorIs(
                error, {kErrorPlatformCall, kMessagePlatformCall, kFile, "ForkProcess", 95}));
            EXPECT_EQ(NarrowParameter(error, "libcCall"), "setenv");
            EXPECT_EQ(PosixCause(error), EINVAL);
        }
        EXPECT_EQ(context.TakeParentEnd(1), -1) << "no pipe was made";
        EXPECT_TRUE(NoChildLeft());
    }
}

TEST(GetResultFromPipeTest, DecodesTheStatusRecord) {
    // This context is never started. It only supplies the arguments, directory and output path
    // that the decoded errors quote.
    ForkContext context(Arguments({"/bin/bash", "-c", "ls -l"}), MakeStringPair(u"/work dir"), {});
    context.SetPath(1, MakeStringPair(u"/out file"));
    struct Case {
        const char* name;
        std::string bytes;  // written into the pipe before the read
        uint32_t code;
        const char* call;
        std::u16string file;
        int cause;  // errno of the POSIX cause, -1 for none
    };
    // A record is eight bytes: the step in the upper half of the value and the errno in the lower,
    // in the machine's own byte order. Step 14 with EBADF (9) is 0x0000000E00000009.
    auto record = [](uint32_t step, uint32_t error_number) {
        const uint64_t value = static_cast<uint64_t>(step) << 32 | error_number;
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    };
    // Nothing in the pipe means success. The step selects both the call and the file: step 1 names
    // /dev/null, step 3 the path set for handle 1, step 15 the working directory. An unknown step
    // still keeps its errno, while four bytes out of eight count as broken communication.
    const Case cases[] = {
        {"exec succeeded", "", 0, nullptr, u"", -1},
        {"null device", record(1, EMFILE), kErrorPlatformCall, "open", u"/dev/null", EMFILE},
        {"output file", record(3, EACCES), kErrorPlatformCall, "open", u"/out file", EACCES},
        {"dup2", record(14, EBADF), kErrorPlatformCall, "dup2", u"<none>", EBADF},
        {"chdir", record(15, ENOENT), kErrorPlatformCall, "chdir", u"/work dir", ENOENT},
        {"exec", record(17, ENOEXEC), kErrorPlatformCall, "execvp", u"<none>", ENOEXEC},
        {"unknown step", record(99, 5), kErrorPlatformCall, "<unknown>", u"<none>", 5},
        {"short record", "abcd", kErrorCommunication, nullptr, u"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], c.bytes.data(), c.bytes.size()),
                  static_cast<ssize_t>(c.bytes.size()));
        // Closing the write end lets the reader see end of file; with it open, the empty and the
        // short case would block forever.
        close(ends[1]);
        const Common::Error error = GetResultFromPipe(context, ends[0]);
        close(ends[0]);
        EXPECT_EQ(error.GetCode(), c.code);
        if (c.call != nullptr) {
            EXPECT_EQ(NarrowParameter(error, "libcCall"), c.call);
            EXPECT_EQ(WideParameter(error, "file"), c.file);
            EXPECT_EQ(WideParameter(error, "cmdline"), u"[/bin/bash,-c,ls -l]");
        }
        EXPECT_EQ(PosixCause(error), c.cause);
    }

    // A read that fails: the descriptor is a write end.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const Common::Error error = GetResultFromPipe(context, ends[1]);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(error.GetCode(), kErrorCommunication);
    EXPECT_EQ(error.GetText(), u"Communication with child process has been aborted.");
    // The short record gives the same error code, but only a failed read has an errno to attach as
    // the cause.
    EXPECT_EQ(PosixCause(error), EBADF);
}

}  // namespace
}  // namespace ChildProcess
