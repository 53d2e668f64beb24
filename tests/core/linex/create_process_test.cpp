/*
 * Starts real child processes, from a shell command line or an argument vector, and checks their
 * exit codes, output, descriptors, environment and signal state. The children mostly report on
 * themselves by printing entries of /proc, which the helpers here parse. For StartProcess a
 * descriptor variable names the child's descriptor on entry and holds the parent's pipe end on
 * return; the caller closes the input end, reads the output to its end and then waits. Several
 * tests change state of the whole process, such as `environ`, the descriptor limit or signal
 * actions, and must put it back.
 */
#include "core/linex/create_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/inherited_descriptors.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using LinuxEx::RunProcessAndReadOutput;
using LinuxEx::RunProcessAndWait;
using LinuxEx::StartProcess;
using LinuxEx::WaitProcess;
using LinuxEx::WaitProcessIfStarted;
using test_support::ScopedEnv;

// Stops at end of file or at an error. End of file comes once no process holds the write end any
// more, so a child that reads its input needs that input closed first.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// "N -> target" for every descriptor of the shell, as `ls -l /proc/$$/fd` shows them.
std::map<int, std::string> ChildDescriptors(const std::string& listing) {
    std::map<int, std::string> fds;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        // The number is the word just before the arrow: a line ending in "5 -> /dev/null" gives
        // fds[5] = "/dev/null". The "total" line of ls has no arrow and is skipped above.
        const size_t space = line.rfind(' ', arrow - 1);
        fds[std::stoi(line.substr(space + 1, arrow - space - 1))] = line.substr(arrow + 4);
    }
    return fds;
}

// A final separator adds no empty part, so "A=1\0B=2\0" gives two entries, and the number of parts
// equals the number of variables. Empty text gives none.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The environment the shell was started with, in order.
std::vector<std::string> ChildEnvironment(const char* const* edits, bool drop = false) {
    std::string out;
    // $$ stays the pid of the shell even in a command it runs, so this shows what the shell
    // received and not what it passes on. The closing `true` makes cat something other than the
    // last command, which some shells would run in their own place.
    EXPECT_EQ(RunProcessAndReadOutput(out, "cat /proc/$$/environ; true", drop, edits), 0);
    return Split(out, '\0');
}

// Compares whole entries, name and value. Absence gives -1, which lets callers test with
// EXPECT_GE(..., 0).
ptrdiff_t IndexOf(const std::vector<std::string>& env, const std::string& entry) {
    const auto it = std::find(env.begin(), env.end(), entry);
    return it == env.end() ? -1 : it - env.begin();
}

bool HasName(const std::vector<std::string>& env, const std::string& name) {
    return std::any_of(env.begin(), env.end(),
                       [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
}

TEST(CreateProcessTest, ExitCodes) {
    const struct {
        const char* command;
        int expected;
    } kCases[] = {
        {"true", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -9 $$", -1},                    // ended by a signal
        {"no_such_program_veltran_xyz", 127},  // the shell cannot run it
        {"/dev/null", 126},
    };
    // An end by signal gives -1, which stays apart from 255, the highest code a program can exit
    // with. 126 and 127 are the shell's own codes for a file it can't execute and a command it
    // can't find.
    for (const auto& c : kCases) EXPECT_EQ(RunProcessAndWait(c.command), c.expected) << c.command;
    // A failed StartProcess returns -1 as its pid, and that value can be passed on here without a
    // check.
    EXPECT_EQ(WaitProcessIfStarted(-1), -1);
    // A pid that is not our child cannot be waited for.
    EXPECT_EQ(WaitProcess(1), -1);
}

TEST(CreateProcessTest, ReadsStandardOutputOnly) {
    const struct {
        const char* command;
        int code;
        std::string output;
    } kCases[] = {
        {"printf 'a\\nb'; exit 4", 4, "a\nb"},
        {"exit 0", 0, ""},
        {"echo out; echo err >&2", 0, "out\n"},
        {"{ echo out; echo err >&2; } 2>&1", 0, "out\nerr\n"},
        {"head -c 1000000 /dev/zero", 0, std::string(1000000, '\0')},
    };
    // The case with 1000000 bytes exceeds what a pipe holds by default on Linux, so the output has
    // to be read while the child runs. Waiting for the child first would block both sides.
    for (const auto& c : kCases) {
        // Earlier content must be replaced, not appended to, even when the command prints nothing.
        std::string output = "left over";
        EXPECT_EQ(RunProcessAndReadOutput(output, c.command), c.code) << c.command;
        // Compared through EXPECT_TRUE so that a mismatch prints the size and not a million zero
        // bytes.
        EXPECT_TRUE(output == c.output) << c.command << ": " << output.size() << " bytes";
    }
}

// A program run from its argument vector gets each argument as it is, without a shell in
// between: its parent is this process, and the environment edits apply as for a command line.
TEST(CreateProcessTest, ProgramsRunFromTheirArgumentVector) {
    test_support::TempDir dir;
    // Comes into being only if a shell expands the $(touch ...) argument, so its absence at the
    // end shows that the text was passed on literally.
    const std::string marker = dir.Join("pwned");
    // printf applies "%s|" to one argument after another, so every argument ends in a bar and the
    // empty one shows as two bars in a row. In the next row $PPID equals our pid, which rules out
    // a process in between. A missing program ends with 127 as it does under a shell, while an
    // empty vector or an empty program name gives -1.
    const struct {
        std::vector<std::string> argv;
        int code;
        std::string output;
    } kCases[] = {
        {{"/usr/bin/printf", "%s|", "a b", "$(touch " + marker + ")", "", "'\"", "x;y"},
         0,
         "a b|$(touch " + marker + ")||'\"|x;y|"},
        {{"/bin/sh", "-c", "echo $PPID"}, 0, std::to_string(getpid()) + "\n"},
        {{"/bin/sh", "-c", "exit 5"}, 5, ""},
        {{dir.Join("missing")}, 127, ""},
        {{}, -1, ""},
        {{"", "x"}, -1, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.argv.empty() ? "no program" : c.argv[0]);
        std::string output = "left over";
        EXPECT_EQ(LinuxEx::RunProgramAndReadOutput(output, c.argv), c.code);
        EXPECT_EQ(output, c.output);
    }
    EXPECT_NE(access(marker.c_str(), F_OK), 0);

    ScopedEnv preload("LD_PRELOAD");
    // Set but empty, so the loader has nothing to load. The form ${LD_PRELOAD-dropped} yields
    // "dropped" for an unset variable but not for an empty one, which is how the child shows that
    // the variable is really gone.
    preload.Set("");
    const char* const edits[] = {"ONLY=1", nullptr};
    std::string output;
    EXPECT_EQ(LinuxEx::RunProgramAndReadOutput(
                  output, {"/bin/sh", "-c", "echo \"$ONLY ${LD_PRELOAD-dropped}\""}, true, edits),
              0);
    EXPECT_EQ(output, "1 dropped\n");
}

TEST(CreateProcessTest, ChildGetsOnlyItsPipesAndDevNull) {
    // An open descriptor of ours without close-on-exec must not reach the child.
    const int stray = open("/dev/zero", O_RDONLY);
    ASSERT_GE(stray, 3);
    std::string listing;
    ASSERT_EQ(RunProcessAndReadOutput(listing, "ls -l /proc/$$/fd; true"), 0);
    close(stray);
    const auto fds = ChildDescriptors(listing);
    // The listing is of the shell's descriptors, not those of ls, so the directory that ls opens
    // to read it doesn't count.
    ASSERT_EQ(fds.size(), 3u) << listing;
    EXPECT_EQ(fds.at(0), "/dev/null");
    EXPECT_EQ(fds.at(1).rfind("pipe:", 0), 0u) << fds.at(1);
    EXPECT_EQ(fds.at(2), "/dev/null");
}

TEST(CreateProcessTest, InputAndOutputPipes) {
    // On entry these are the child's descriptors 0 and 1. After the call they hold our ends of the
    // two pipes, which we must close.
    int in = 0, out = 1;
    const int pid = StartProcess("cat; ls -l /proc/$$/fd; true", false, &in, &out, nullptr);
    ASSERT_GT(pid, 0);
    ASSERT_GE(in, 3);
    ASSERT_GE(out, 3);
    ASSERT_EQ(write(in, "hello\n", 6), 6);
    // cat runs until end of file, so without this close the child would wait for input while
    // ReadAll waits for the child.
    close(in);
    const std::string text = ReadAll(out);
    close(out);
    EXPECT_EQ(WaitProcess(pid), 0);
    ASSERT_EQ(text.rfind("hello\n", 0), 0u) << text;
    const auto fds = ChildDescriptors(text);
    ASSERT_EQ(fds.size(), 3u) << text;
    EXPECT_EQ(fds.at(0).rfind("pipe:", 0), 0u);
    EXPECT_EQ(fds.at(1).rfind("pipe:", 0), 0u);
    EXPECT_EQ(fds.at(2), "/dev/null");
}

TEST(CreateProcessTest, TheParentsPipeEndsAreCloseOnExec) {
    // Taken first because the test runner may itself have been started with extra descriptors;
    // only those added by StartProcess count.
    const auto before = test_support::InheritedDescriptors();
    int in = 0, out = 1;
    const int pid = StartProcess("cat", false, &in, &out, nullptr);
    ASSERT_GT(pid, 0);
    // Checked while both pipes are still open. An end that another child could inherit would keep
    // the pipe alive and hold back its end of file.
    EXPECT_EQ(test_support::NewDescriptors(before, test_support::InheritedDescriptors()),
              (std::map<int, std::string>{}));
    close(in);
    EXPECT_EQ(ReadAll(out), "");
    close(out);
    EXPECT_EQ(WaitProcess(pid), 0);
}

// With descriptors 0 and 1 closed in the parent, the child's end of the output pipe is born
// as descriptor 1: it must still reach the program.
TEST(CreateProcessTest, APipeEndBornWithItsTargetsNumberReachesTheProgram) {
    // Closing descriptors 0 and 1 would harm the test runner, so it happens in a forked copy that
    // reports through its exit status.
    const pid_t tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        // New descriptors take the lowest free numbers, which is how a pipe end comes to be 1.
        // Calling dup2 with equal numbers changes nothing and would leave a close-on-exec flag
        // set, so this case needs handling of its own.
        close(0);
        close(1);
        std::string output;
        const int status = RunProcessAndReadOutput(output, "echo reached", false, nullptr);
        // _exit leaves out the exit handlers and buffered output that the copy inherited from the
        // test runner.
        _exit(status == 0 && output == "reached\n" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CreateProcessTest, PipeOnAHigherDescriptor) {
    // Names descriptor 5 of the child. "one" goes to its standard output, which is not redirected
    // into this pipe, so just "five" may arrive.
    int out = 5;
    const int pid = StartProcess("echo five >&5; echo one", false, nullptr, &out, nullptr);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ReadAll(out), "five\n");
    close(out);
    EXPECT_EQ(WaitProcess(pid), 0);
}

TEST(CreateProcessTest, MisuseStartsNothing) {
    test_support::TempDir dir;
    const std::string marker = dir.Join("ran");
    const std::string touch = "touch " + marker;

    // The same child descriptor for both directions: the variables stay as they were.
    int in = 1, out = 1;
    // This misuse leaves both variables alone, whereas the empty command below sets `out` to -1. A
    // caller can't rely on -1 after every failure.
    EXPECT_EQ(StartProcess(touch.c_str(), false, &in, &out, nullptr), -1);
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 1);
    // No command at all.
    out = 1;
    EXPECT_EQ(StartProcess("", false, nullptr, &out, nullptr), -1);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(RunProcessAndWait(""), -1);
    // A negative child descriptor cannot be set up: the child gives up before the command.
    out = -2;
    const int pid = StartProcess(touch.c_str(), false, nullptr, &out, nullptr);
    // The start itself counts as successful here: there is a valid pid to wait for and a pipe end
    // to close, and the failure shows only in the exit code 127.
    ASSERT_GT(pid, 0);
    close(out);
    EXPECT_EQ(WaitProcess(pid), 127);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST(CreateProcessTest, FailedPipeClosesEverythingItMade) {
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    // Room for one pipe and one more descriptor: the second of two redirections fails.
    int limit = 0;
    // Leaves `limit` just past the third free number. With 0, 1 and 2 open it becomes 6, so 3, 4
    // and 5 are free: the first pipe takes two, and the second finds one where it needs two.
    for (int free_slots = 0; free_slots < 3; ++limit)
        if (fcntl(limit, F_GETFD) == -1) ++free_slots;
    rlimit tight = old_limit;
    // Only the soft limit is lowered, so the old value can be restored without privileges.
    tight.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    int in = 0, out = 1;
    const int result = StartProcess("cat", false, &in, &out, nullptr);
    int free_after = 0;
    for (int fd = 0; fd < limit; ++fd)
        if (fcntl(fd, F_GETFD) == -1) ++free_after;
    // Restored before the results are checked, so that a failed expectation doesn't leave the rest
    // of the run short of descriptors.
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old_limit), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(in, -1);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(free_after, 3) << "the first pipe was left open";
}

TEST(CreateProcessTest, EnvironmentEditsKeepOrderAndPosition) {
    const ScopedEnv first_var("VELTRAN_T_FIRST"), second_var("VELTRAN_T_SECOND"),
        gone_var("VELTRAN_T_GONE"), new_var("VELTRAN_T_NEW");
    first_var.Set("1");
    second_var.Set("2");
    gone_var.Set("3");
    new_var.Unset();
    // An entry with "=" sets a variable, a bare name removes it. The second edit of
    // VELTRAN_T_FIRST wins but keeps the variable's original place, while a new name goes to the
    // end. Removing an unknown name and setting an empty one have no effect.
    const char* const edits[] = {
        "VELTRAN_T_NEW=new", "VELTRAN_T_FIRST=changed",   "VELTRAN_T_GONE", "VELTRAN_T_NEVER",
        "=no name",          "VELTRAN_T_FIRST=last wins", nullptr};
    const auto child = ChildEnvironment(edits);
    const ptrdiff_t first = IndexOf(child, "VELTRAN_T_FIRST=last wins");
    const ptrdiff_t second = IndexOf(child, "VELTRAN_T_SECOND=2");
    ASSERT_GE(first, 0);
    // The edited variable must still stand before the untouched one that followed it.
    ASSERT_GT(second, first);
    EXPECT_EQ(IndexOf(child, "VELTRAN_T_NEW=new"), static_cast<ptrdiff_t>(child.size()) - 1);
    EXPECT_FALSE(HasName(child, "VELTRAN_T_GONE"));
    EXPECT_FALSE(HasName(child, "VELTRAN_T_NEVER"));
    EXPECT_EQ(IndexOf(child, "=no name"), -1);
    // One entry removed, one appended.
    EXPECT_EQ(child.size(), ChildEnvironment(nullptr).size());
}

TEST(CreateProcessTest, EntriesWithoutValueAndDuplicatesFromTheEnvironment) {
    // environ may hold what setenv never makes: an entry without '=' and a name twice.
    std::vector<std::string> storage;
    for (char** e = environ; *e; ++e) storage.emplace_back(*e);
    storage.emplace_back("VELTRAN_T_BARE");
    storage.emplace_back("LD_PRELOAD=first");
    storage.emplace_back("LD_PRELOAD=second");
    std::vector<char*> custom;
    // The pointers are taken only once `storage` is complete, because a growing vector moves its
    // strings and would leave them dangling.
    for (auto& s : storage) custom.push_back(s.data());
    custom.push_back(nullptr);
    char** saved = environ;
    environ = custom.data();
    const auto kept = ChildEnvironment(nullptr);
    const auto dropped = ChildEnvironment(nullptr, true);
    // Put back before the checks, since `custom` and its strings die with this test.
    environ = saved;
    EXPECT_EQ(IndexOf(kept, "VELTRAN_T_BARE"), -1);
    EXPECT_GE(IndexOf(kept, "LD_PRELOAD=second"), 0);
    // Both entries of that name must go. Removing just the first would still hand the second to
    // the child's loader.
    EXPECT_FALSE(HasName(dropped, "LD_PRELOAD"));
}

TEST(CreateProcessTest, LoaderVariablesAndReportFile) {
    const ScopedEnv library_path("LD_LIBRARY_PATH"), preload("LD_PRELOAD"),
        report_file("VELTRAN_ERROR_REPORT_FILE");
    // A directory the loader finds nothing in, so the child runs normally while the entry can
    // still be recognized.
    library_path.Set("/veltran/nowhere");
    preload.Set("");
    report_file.Set("/tmp/report");

    const auto kept = ChildEnvironment(nullptr);
    EXPECT_GE(IndexOf(kept, "LD_LIBRARY_PATH=/veltran/nowhere"), 0);
    EXPECT_GE(IndexOf(kept, "LD_PRELOAD="), 0);
    // Removed although neither an edit nor the drop flag asked for it.
    EXPECT_FALSE(HasName(kept, "VELTRAN_ERROR_REPORT_FILE"));

    const auto dropped = ChildEnvironment(nullptr, true);
    EXPECT_FALSE(HasName(dropped, "LD_LIBRARY_PATH"));
    EXPECT_FALSE(HasName(dropped, "LD_PRELOAD"));

    // An edit of the same call sets the variable instead of removing it.
    const char* const edits[] = {"LD_LIBRARY_PATH=/opt/veltran/lib", nullptr};
    const auto replaced = ChildEnvironment(edits, true);
    EXPECT_GE(IndexOf(replaced, "LD_LIBRARY_PATH=/opt/veltran/lib"), 0);
    EXPECT_FALSE(HasName(replaced, "LD_PRELOAD"));

    // The report file is never handed on, not even through an edit.
    const char* const report[] = {"VELTRAN_ERROR_REPORT_FILE=/tmp/other", nullptr};
    EXPECT_FALSE(HasName(ChildEnvironment(report), "VELTRAN_ERROR_REPORT_FILE"));
    // Repeated with the variable absent from our own environment, where the edit would add a new
    // entry rather than replace an existing one.
    report_file.Unset();
    EXPECT_FALSE(HasName(ChildEnvironment(report), "VELTRAN_ERROR_REPORT_FILE"));
}

TEST(CreateProcessTest, SignalsUnblockedButIgnoredStayIgnored) {
    std::string out;
    // The signal mask belongs to a thread, so blocking in a worker leaves the test runner's own
    // mask alone. Signal actions are shared by the whole process, which is why the one for SIGXFSZ
    // is restored.
    std::thread worker([&out] {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGUSR1);
        sigaddset(&block, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        struct sigaction ignore = {}, old = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old);
        // With exec, grep takes the place of the shell, so /proc/self describes the very process
        // that was started.
        RunProcessAndReadOutput(out, "exec grep -E '^Sig(Blk|Ign)' /proc/self/status");
        sigaction(SIGXFSZ, &old, nullptr);
    });
    worker.join();
    // Both start with values that fail the checks, so a missing line in the output can't pass
    // unnoticed.
    unsigned long long blocked = ~0ull, ignored = 0;
    for (const auto& line : Split(out, '\n')) {
        // The mask is hexadecimal and follows the 7 characters of the label; stoull skips the
        // white space in between.
        if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
        if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    EXPECT_EQ(blocked, 0u) << out;
    // Signal n is bit n - 1 of the mask, hence the shift by SIGXFSZ - 1.
    EXPECT_NE(ignored & (1ull << (SIGXFSZ - 1)), 0u) << out;
}

// Does nothing, but has to be a real handler: an ignored signal would not interrupt the blocked
// read.
void NoteSignal(int) {}

TEST(CreateProcessTest, InterruptedReadLosesNoOutput) {
    struct sigaction note = {}, old = {};
    note.sa_handler = NoteSignal;  // no SA_RESTART: a blocked read returns EINTR
    sigaction(SIGUSR1, &note, &old);
    std::string out;
    // Differs from the -1 that stands for failure, so a result that was never stored can be told
    // apart.
    int code = -2;
    std::thread reader(
        [&] { code = RunProcessAndReadOutput(out, "echo begin; sleep 0.4; echo end"); });
    // The signal is meant to fall into the child's sleep of 0.4 seconds, when "begin" has been
    // read and the reader waits for more. Treating EINTR as the end would lose "end".
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Aimed at the reader thread, since a signal sent to the process could be delivered to another
    // one and leave the read undisturbed.
    pthread_kill(reader.native_handle(), SIGUSR1);
    reader.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "begin\nend\n");
}

}  // namespace
