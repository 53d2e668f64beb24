// A throw-away root for tests of code that writes system directories as root. Each Run starts a
// child process in a private mount namespace in which
// - "/etc", "/usr" (so "/lib/modules" and "/sbin" on a merged /usr), "/var", "/run" (so
//   "/var/run"), "/tmp", "/root", "/home" and "/boot" are overlays: the host's content shows
//   through, and what the child writes there lands on a tmpfs of its own (Layers() lists them);
// - every other mount of the host, apart from /proc, /sys and /dev, is read-only, so that a write
//   that misses the layers fails instead of reaching the host;
// - the test's binds, tmpfs mounts and fake programs are in place, in the order they were added.
// Mounts of the host below a layered directory (such as "/run/lock") are not carried over: their
// mount points show what lies beneath them, writable.
// The mounts go with the child: afterwards the host is as it was, and the next Run starts afresh.
// Runs in parallel, from several tests or threads, each see only their own writes.
//
// A body runs in a fork of the test process: it sees the test's memory as it was at the call and
// what it changes there stays in the child, but its EXPECT_* and ASSERT_* failures are reported
// to the test (an ASSERT_* ends the body only; a body that crashes loses them, and the crash is
// reported instead). Fake programs log their calls outside the root, so
// FakeCalls reads them after the run.
//
//     SKIP_WITHOUT_THROWAWAY_ROOT();
//     test_support::ThrowawayRoot root;
//     root.Tmpfs("/var/spool/cron/crontabs", 01730);
//     root.AddFake("/usr/bin/systemctl", "exit 0");
//     root.Run([&] { EXPECT_EQ(StartService("agent"), true); });
//
// Needs root with CAP_SYS_ADMIN; SKIP_WITHOUT_THROWAWAY_ROOT() skips the test with the reason
// otherwise.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/fake_programs.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

#define SKIP_WITHOUT_THROWAWAY_ROOT()                                                     \
    do {                                                                                  \
        const std::string why_unavailable = ::test_support::ThrowawayRoot::Unavailable(); \
        if (!why_unavailable.empty()) GTEST_SKIP() << why_unavailable;                    \
    } while (0)

namespace test_support {

class ThrowawayRoot {
public:
    ThrowawayRoot();
    ThrowawayRoot(const ThrowawayRoot&) = delete;
    ThrowawayRoot& operator=(const ThrowawayRoot&) = delete;

    // Why no throw-away root can be made by this process ("" when it can).
    static std::string Unavailable();
    // The host directories that get a writable layer (resolved, so "/sbin" and "/lib/modules"
    // appear only where they are not inside "/usr").
    static std::vector<std::string> Layers();
    // Inside a body of Run: for each layer (in the order of Layers()), the folder that holds
    // what the run wrote there; empty outside a body.
    static std::vector<std::string> WrittenLayers();

    // Binds the test's file or directory `source` over `target`; a missing target is made in a
    // layer first. Writes through it land in the layer of `source`, or fail where it has none.
    void Bind(const std::string& source, const std::string& target);
    // Mounts a fresh tmpfs of `mode` over `path` (made in a layer when missing); `size_bytes`
    // limits it (0: tmpfs's default).
    void Tmpfs(const std::string& path, mode_t mode, uint64_t size_bytes = 0);
    // Places a fake program at the absolute `path` (its folders made in a layer when missing): a
    // bash script that logs its argument vector and then runs `body`, as FakeProgramFolder's do.
    void AddFake(const std::string& path, const std::string& body = "exit 0");
    // The argument vectors of every call of the fake at `path`, over all runs so far; element 0
    // is the path it was started by.
    std::vector<std::vector<std::string>> FakeCalls(const std::string& path) const;
    // A folder of the host that stays writable at its path in every run (the fakes' logs live
    // there), for what a test's own stand-ins record. A tmpfs over a folder that holds it hides
    // it: bind it elsewhere first.
    const std::string& SharedFolder() const { return fakes_.path(); }

    // Runs a program in the root, as RunProgram does; a root that cannot be set up fails the
    // test and answers exit status 125.
    RunResult Run(const std::string& program, const std::vector<std::string>& args,
                  const RunOptions& options = RunOptions()) const;
    // Runs `body` in the root (RunInChild's options apply); a body that crashes or throws fails
    // the test. Its output is in the result.
    RunResult Run(const std::function<void()>& body,
                  const RunOptions& options = RunOptions()) const;

private:
    struct Step {
        enum Kind { kBind, kTmpfs, kFake } kind;
        std::string target;
        std::string source;  // kBind: the bound path; kFake: the script in the fake folder
        mode_t mode = 0;
        uint64_t size_bytes = 0;
    };

    // In the child: makes the namespace, or reports why not and answers 125.
    int Enter(int report_fd) const;
    // Runs `run` with options that enter the root first and the report's descriptor, then
    // reports to the test what the child recorded; `entered` tells whether the root was made.
    RunResult RunReported(const std::function<RunResult(const RunOptions&, int)>& run,
                          const RunOptions& options, bool* entered) const;

    TempDir stage_;
    FakeProgramFolder fakes_;
    std::vector<Step> steps_;
};

}  // namespace test_support
