/*
 * Checks on the real host that a throw-away root keeps writes away from it, places binds, tmpfs
 * mounts and fakes, and reports a body's failures to the test. The tests share one pattern: note
 * the host's state, run a body or program in the root, then compare the host with what was noted.
 * File helpers turn failures into plain values, such as an errno, that work on both sides of the
 * fork. Names and expected values are computed before the run, because what a body changes in
 * memory stays in its child.
 */
#include "tests/support/throwaway_root.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using test_support::ThrowawayRoot;

// Uses lstat, so a dangling link counts as existing. Any error answers false, not just a missing
// entry.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The content of a file, or "<missing>".
std::string Content(const std::string& path) {
    // A file that cannot be opened for any reason gives the marker, while an empty one gives "".
    // Before-and-after comparisons therefore also work for files the host lacks.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Writes `content` to a new or existing file; answers errno, 0 when written.
int WriteFile(const std::string& path, const std::string& content) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int error = 0;
    // A write may take only part of the data. On a tmpfs with room for 64 KiB, a 128 KiB write can
    // stop short without an error, and only the next one fails with ENOSPC; without the loop that
    // would pass as success.
    for (size_t done = 0; done < content.size() && error == 0;) {
        const ssize_t written = ::write(fd, content.data() + done, content.size() - done);
        // Saved here because the close below may overwrite errno.
        if (written < 0) error = errno;
        done += written > 0 ? static_cast<size_t>(written) : 0;
    }
    ::close(fd);
    return error;
}

// A file name that no other test process uses.
std::string UniqueName(const std::string& what) {
    // The same word gives the same name again within one process, so a test can rebuild a path
    // after the run. A forked body has another pid, so paths it shares with the test must be built
    // before Run.
    return "veltran-throwaway-" + what + "-" + std::to_string(getpid());
}

TEST(ThrowawayRootTest, KeepsEveryWriteOfTheRunInsideIt) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const std::vector<std::string> layers = ThrowawayRoot::Layers();
    for (const char* dir : {"/etc", "/usr", "/var", "/run", "/tmp", "/root", "/home"}) {
        // Layers() holds resolved paths, so a directory that is a link on this host has to be
        // resolved before the search.
        char real[PATH_MAX];
        ASSERT_NE(realpath(dir, real), nullptr) << dir;
        EXPECT_NE(std::find(layers.begin(), layers.end(), real), layers.end()) << dir;
    }
    // Every directory the installer writes, through the layers and the links into them.
    std::vector<std::string> written;
    // These entries come first and in the order of the layers, so written[i] belongs to layers[i];
    // the check of the written layers relies on that.
    for (const std::string& layer : layers) written.push_back(layer + "/" + UniqueName("layer"));
    for (const char* dir : {"/var/run", "/lib/modules", "/sbin"})
        written.push_back(std::string(dir) + "/" + UniqueName("dir"));
    // The body may create this directory, so whether the host had it must be known beforehand.
    const bool had_modules = Exists("/lib/modules");
    test_support::TempDir temp;
    const std::string host_file = temp.WriteFile("kept", "host");
    const std::string outside = "/" + UniqueName("outside");

    ThrowawayRoot root;
    root.Run([&] {
        EXPECT_EQ(Content(host_file), "host");
        EXPECT_EQ(WriteFile(host_file, "changed"), 0);
        EXPECT_EQ(Content(host_file), "changed");
        // Either outcome leaves a directory in place, which the write to a file beneath it needs.
        EXPECT_EQ(::mkdir("/lib/modules", 0755) == 0 || errno == EEXIST, true);
        for (const std::string& path : written) {
            EXPECT_EQ(WriteFile(path, "run"), 0) << path;
            EXPECT_EQ(Content(path), "run") << path;
        }
        // The file would lie directly in "/", which has no layer, so creating it must fail instead
        // of reaching the host.
        EXPECT_EQ(WriteFile(outside, "run"), EROFS);
        // Deleting is a change too: the host's file must survive this as well as the overwrite.
        EXPECT_EQ(::unlink(temp.Join("kept").c_str()), 0);
        // What the run wrote, layer by layer.
        const std::vector<std::string> uppers = ThrowawayRoot::WrittenLayers();
        // Must be an ASSERT, since the loop indexes both lists with the same i.
        ASSERT_EQ(uppers.size(), layers.size());
        // The part from the last slash on is the file's name, slash included: "/etc/name" gives
        // "/name", which is appended to the folder holding that layer's writes.
        for (size_t i = 0; i < layers.size(); ++i)
            EXPECT_EQ(Content(uppers[i] + written[i].substr(written[i].rfind('/'))), "run")
                << layers[i];
    });
    EXPECT_TRUE(ThrowawayRoot::WrittenLayers().empty());

    for (const std::string& path : written) EXPECT_FALSE(Exists(path)) << path;
    EXPECT_FALSE(Exists(outside));
    EXPECT_EQ(Exists("/lib/modules"), had_modules);
    EXPECT_EQ(Content(host_file), "host");
    // The next run starts from the host again.
    const auto again = root.Run("/bin/cat", {host_file, written.front()});
    // cat prints the host file, back after the earlier unlink, and then fails on the first run's
    // file, which is gone. Hence the right output together with a non-zero status.
    EXPECT_EQ(again.out, "host");
    EXPECT_NE(again.exit_code, 0);
}

TEST(ThrowawayRootTest, BindsFilesAndMountsTmpfsWhereAsked) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    test_support::TempDir temp;
    const std::string partitions = temp.WriteFile("partitions", "major minor  #blocks  name\n");
    const std::string hosts = temp.WriteFile("hosts", "127.0.0.1 test-host\n");
    const std::string host_partitions = Content("/proc/partitions");
    const std::string host_hosts = Content("/etc/hosts");
    const std::string host_crontab = Content("/var/spool/cron/crontabs/root");
    // Neither the two folders nor the file exist, so Bind has to make the whole path.
    const std::string new_target = "/etc/" + UniqueName("bound") + "/deep/file";
    const std::string full = "/var/tmp/" + UniqueName("full");

    ThrowawayRoot root;
    root.Bind(partitions, "/proc/partitions");
    root.Bind(hosts, "/etc/hosts");
    root.Bind(hosts, new_target);
    root.Tmpfs("/var/spool/cron/crontabs", 01730);
    // Half of what the body later writes there, so that write must run out of space.
    root.Tmpfs(full, 0755, 64 * 1024);
    root.Run([&] {
        EXPECT_EQ(Content("/proc/partitions"), "major minor  #blocks  name\n");
        EXPECT_EQ(Content("/etc/hosts"), "127.0.0.1 test-host\n");
        EXPECT_EQ(Content(new_target), "127.0.0.1 test-host\n");
        struct stat st;
        ASSERT_EQ(::stat("/var/spool/cron/crontabs", &st), 0);
        // The mask drops the file type and keeps the sticky bit along with the permissions.
        EXPECT_EQ(st.st_mode & 07777, 01730u);
        // An empty listing shows that the tmpfs hides any crontabs of the host.
        EXPECT_EQ(test_support::ListDirectory("/var/spool/cron/crontabs"),
                  std::vector<std::string>());
        EXPECT_EQ(WriteFile("/var/spool/cron/crontabs/root", "* * * * * true\n"), 0);
        // A write through a bound file lands in the layer of the test's file.
        EXPECT_EQ(WriteFile("/etc/hosts", "changed\n"), 0);
        EXPECT_EQ(WriteFile(full + "/big", std::string(128 * 1024, 'x')), ENOSPC);
    });

    EXPECT_EQ(Content("/proc/partitions"), host_partitions);
    EXPECT_EQ(Content("/etc/hosts"), host_hosts);
    EXPECT_EQ(Content(hosts), "127.0.0.1 test-host\n");
    // Looks for the topmost folder made for the bind, so a leftover empty folder would be noticed
    // too.
    EXPECT_FALSE(Exists("/etc/" + UniqueName("bound")));
    EXPECT_FALSE(Exists(full));
    EXPECT_EQ(Content("/var/spool/cron/crontabs/root"), host_crontab);
}

TEST(ThrowawayRootTest, PlacesFakesAtTheirPathsAndKeepsTheirCalls) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const std::string tool = "/usr/lib/" + UniqueName("tools") + "/bin/tool";
    const std::string host_modprobe = Content("/usr/sbin/modprobe");
    ThrowawayRoot root;
    root.AddFake("/usr/sbin/modprobe", "echo \"loaded $1\"; exit 3");
    root.AddFake(tool);
    test_support::RunOptions options;
    // With "/usr/sbin" first, the bare name "modprobe" in the shell command finds the fake.
    options.set_env["PATH"] = "/usr/sbin:/usr/bin:/bin";
    const auto first =
        root.Run("/bin/sh", {"-c", "modprobe blk; echo $?; " + tool + " a 'b c'"}, options);
    // The fake's status 3 is printed by "echo $?"; the shell's own status comes from its last
    // command, the second fake, whose default body exits with 0.
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.out, "loaded blk\n3\n");
    root.Run("/usr/sbin/modprobe", {"again"});

    using Calls = std::vector<std::vector<std::string>>;
    // Calls of both runs appear in order. The first was made by bare name, yet element 0 is the
    // full path found through PATH.
    EXPECT_EQ(root.FakeCalls("/usr/sbin/modprobe"),
              (Calls{{"/usr/sbin/modprobe", "blk"}, {"/usr/sbin/modprobe", "again"}}));
    EXPECT_EQ(root.FakeCalls(tool), (Calls{{tool, "a", "b c"}}));
    EXPECT_EQ(Content("/usr/sbin/modprobe"), host_modprobe);
    EXPECT_FALSE(Exists("/usr/lib/" + UniqueName("tools")));
    EXPECT_THROW(root.AddFake("modprobe"), std::invalid_argument);
}

TEST(ThrowawayRootTest, ReportsTheBodysFailuresAndTheRootsOwnToTheTest) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ThrowawayRoot root;
    int value = 7;
    testing::TestPartResultArray results;
    int line;
    {
        // Until the end of this scope, failures go to `results` instead of failing this test. That
        // includes the EXPECT_EQ on the exit status below, whose failure would show up as one
        // result too many.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // The offset leads to the EXPECT_EQ that compares with 9, and the ASSERT_TRUE must follow
        // directly after it. Adding or removing lines in between breaks the checks of the reported
        // positions.
        line = __LINE__ + 4;
        root.Run([&] {
            EXPECT_EQ(value, 7);  // the test's memory as it was at the call
            value = 8;
            EXPECT_EQ(value, 9) << "inside";
            ASSERT_TRUE(false);
            ADD_FAILURE() << "not reached after a failed ASSERT";
        });
        root.Run([] { throw std::runtime_error("boom"); });
        root.Run([] { std::abort(); });
        ThrowawayRoot outside;
        // The mount point would have to be made in "/", which has no layer, so the root cannot be
        // set up and the program is not started.
        outside.Tmpfs("/" + UniqueName("nowhere"), 0755);
        const auto refused = outside.Run("/bin/true", {});
        EXPECT_EQ(refused.exit_code, 125);
    }
    // Two failures from the first body, then one each from the exception, the abort and the
    // refused root. An ASSERT, because the lookups below need these indexes to exist.
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(results.GetTestPartResult(0).file_name(), std::string(__FILE__));
    EXPECT_EQ(results.GetTestPartResult(0).line_number(), line);
    EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find("inside"),
              std::string::npos);
    EXPECT_EQ(results.GetTestPartResult(1).line_number(), line + 1);
    EXPECT_NE(std::string(results.GetTestPartResult(2).message()).find("the body threw: boom"),
              std::string::npos);
    EXPECT_NE(std::string(results.GetTestPartResult(3).message()).find("ended with signal 6"),
              std::string::npos);
    EXPECT_NE(
        std::string(results.GetTestPartResult(4).message())
            .find("throw-away root: make /" + UniqueName("nowhere") + ": Read-only file system"),
        std::string::npos);
    EXPECT_EQ(value, 7);  // the body's own changes stay in its child
}

TEST(ThrowawayRootTest, RunsInParallelEachSeeingOnlyItsOwnWrites) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const std::string path = "/etc/" + UniqueName("parallel");
    ThrowawayRoot root;
    // Processes, as parallel tests are: each writes the same path and reads back its own text.
    struct Runner {
        pid_t pid;
        int output;
    };
    std::vector<Runner> runners;
    for (int i = 0; i < 6; ++i) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The fork never returns into the test, which would go on as a second test run.
            try {
                ::close(fds[0]);
                const std::string mine = std::to_string(i);
                // "test ! -e" fails, leaving the output empty, if another runner's file shows
                // through. The sleep lets the runs overlap, so a shared file would likely hold
                // another number by the time of the cat.
                const std::string seen =
                    root.Run("/bin/sh", {"-c", "test ! -e " + path + " && echo " + mine + " > " +
                                                   path + " && sleep 0.05 && cat " + path})
                        .out;
                // The text is tiny and fits in the pipe, so the child can finish before the parent
                // starts reading.
                const bool written =
                    ::write(fds[1], seen.data(), seen.size()) == static_cast<ssize_t>(seen.size());
                // _exit skips the destructors of objects copied from the parent, which still uses
                // its own.
                _exit(written ? 0 : 1);
            } catch (...) {
                _exit(2);
            }
        }
        ::close(fds[1]);
        runners.push_back({pid, fds[0]});
    }
    // Reading ends at end of file, which comes because the parent closed its copy of the write end
    // before the next fork. Only then is the child collected.
    for (size_t i = 0; i < runners.size(); ++i) {
        std::string seen;
        char buffer[64];
        for (ssize_t got; (got = ::read(runners[i].output, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<size_t>(got));
        ::close(runners[i].output);
        int status = 0;
        ASSERT_EQ(::waitpid(runners[i].pid, &status, 0), runners[i].pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(seen, std::to_string(i) + "\n");
    }
    EXPECT_FALSE(Exists(path));
}

TEST(ThrowawayRootTest, SkipsWithTheReasonWithoutRoot) {
    if (geteuid() != 0) {
        EXPECT_NE(ThrowawayRoot::Unavailable().find("needs root"), std::string::npos);
        GTEST_SKIP() << ThrowawayRoot::Unavailable();
    }
    // This program again, as nobody, from a folder that nobody can reach.
    test_support::TempDir temp;
    // Uid 65534 must be able to enter the folder to start the copy.
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the path is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::string copy = temp.Join("tests");
    {
        // The inner scope closes the copy before it is started: Linux refuses to execute a file
        // that is still open for writing.
        std::ifstream in(std::string(self, static_cast<size_t>(length)), std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(out.flush());
    }
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    const auto run = test_support::RunProgram(
        "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", copy,
                             "--gtest_filter=ThrowawayRootTest.KeepsEveryWriteOfTheRunInsideIt"});
    // A skipped test also leaves the status at 0, so the output has to prove the skip and its
    // reason.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("[  SKIPPED ] 1 test"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("skipped: the throw-away root needs root to mount a private namespace, "
                           "and this test runs as uid 65534"),
              std::string::npos)
        << run.out;
}

}  // namespace
