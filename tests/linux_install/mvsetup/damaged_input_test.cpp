// Damaged input: a resource archive that is cut short or lacks a member, a library copy that
// does not load, package bundles that fail their check or cannot be read, and links planted
// under the names the installer writes. Each ends before anything is installed, or installs
// without following the links, and leaves no file of its own behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/linux_install/driver/services/shell_bundle.h"
#include "tests/support/process_runner.h"
#include "tests/support/sample_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::Exists;
using test_support::Holds;
using test_support::RunInstaller;
using test_support::RunProgram;
using test_support::RunResult;
using test_support::SampleMachine;
using test_support::ZipMember;
using Strings = std::vector<std::string>;

// Every entry in the temporary directory, the home directory and, unless left out, the maker's
// folders: its path, type and link target.
std::string Listing(bool maker_folders = true) {
    const std::string folders =
        maker_folders ? "/var/tmp /etc/Veltran /usr/lib/Veltran /var/lib/Veltran" : "/var/tmp";
    return RunProgram("/bin/sh", {"-c", "{ find " + folders +
                                            " -mindepth 1 -printf '%p %y %l\\n'; "
                                            "find /root -mindepth 1 -maxdepth 1 "
                                            "-printf '%p %y %l\\n'; } 2>/dev/null | sort"})
        .out;
}

// The installer with its own archive replaced by `archive`, as a program copy in the machine.
std::string InstallerWithOwnArchive(const std::string& archive) {
    test_support::TempDir dir;
    const std::string zip = dir.WriteFile("archive.zip", archive);
    const std::string copy = "/tmp/damaged/mvsetup";
    EXPECT_EQ(system("mkdir -p /tmp/damaged"), 0);
    test_support::RunOptions options;
    options.search_path = true;
    const RunResult objcopy = RunProgram(
        "objcopy", {"--update-section", ".zip=" + zip, test_support::MvsetupPath(), copy}, options);
    EXPECT_EQ(objcopy.exit_code, 0) << objcopy.err;
    return copy;
}

TEST(MvsetupDamagedInputTest, AnArchiveThatCannotServeEndsTheRunWith255) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const std::string whole = BuildZip(test_support::ResourceArchiveMembers());
    struct Case {
        const char* name;
        std::string archive;
        std::string member;  // the first member the run cannot have
    };
    const Case kCases[] = {
        {"cut short", whole.substr(0, whole.size() / 2), "libgcc_s.so.1"},
        {"without a member",
         BuildZip(test_support::ResourceArchiveMembers({{"libssp.so.0", std::nullopt}})),
         "libssp.so.0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SampleMachine machine;
        machine.IsolateTemporaryAndHome();
        machine.Run([&] {
            const std::string program = InstallerWithOwnArchive(c.archive);
            const std::string before = Listing();
            const RunResult run = RunInstaller(
                program, {"--auto", "--packages-bundle", test_support::SampleBundlePath()});
            EXPECT_EQ(run.exit_code, 255);
            EXPECT_TRUE(Holds(
                run.err, "Failed to open file 'ZipData': " + c.member + "\n" + c.member + "\n"))
                << run.err;
            EXPECT_EQ(Listing(), before);
        });
    }
}

TEST(MvsetupDamagedInputTest, APoptCopyThatDoesNotLoadEndsTheRunWith255) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    test_support::TempDir dir;
    const std::string empty = dir.WriteFile("empty", "");
    SampleMachine machine;
    machine.IsolateTemporaryAndHome();
    machine.root().Bind(empty, "/usr/lib/x86_64-linux-gnu/libpopt.so.0.0.2");
    machine.Run([&] {
        const std::string program = test_support::InstallerWithArchive(
            test_support::MvsetupPath(), "/tmp/corrupt",
            BuildZip(test_support::ResourceArchiveMembers(
                {{"libpopt.so", std::string("not a library")}})));
        const std::string before = Listing();
        const RunResult run = RunInstaller(program, {"--version"});
        EXPECT_EQ(run.exit_code, 255);
        EXPECT_EQ(run.out, "");
        // The loader's own words, on a line.
        EXPECT_TRUE(Holds(run.err, "invalid ELF header") || Holds(run.err, "file too short"))
            << run.err;
        EXPECT_EQ(run.err.back(), '\n');
        EXPECT_EQ(Listing(), before);
    });
}

TEST(MvsetupDamagedInputTest, ABundleThatFailsItsCheckInstallsNothing) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    std::vector<ZipMember> members = test_support::SampleBundleMembers();
    const std::string zip = BuildZip(members);
    test_support::TempDir dir;
    const std::string wrong_md5 = "0123456789abcdef0123456789abcdef";
    const std::string shell = dir.WriteFile("shell.sh", test_support::ShellBundle(zip, wrong_md5));
    const std::string good_shell = dir.WriteFile("good.sh", test_support::ShellBundle(zip));
    const std::string small =
        dir.WriteFile("small.zip", BuildZip({{"blkshot26_modules.lst", "x\n"}}));
    const std::string text = dir.WriteFile("text.zip", std::string(6000, 't'));
    const std::string missing = dir.Join("missing.zip");
    struct Case {
        const char* name;
        std::string bundle;
        Strings more;
        std::string err;
    };
    const Case kCases[] = {
        {"a wrong MD5",
         shell,
         {},
         "File " + shell + " has invalid content. MD5 is " + test_support::Md5Text(zip) +
             " but must be " + wrong_md5 + ".\n"},
        {"a wrong MD5, prerequisites skipped",
         shell,
         {"--skip-prereq-check"},
         "File " + shell + " has invalid content. MD5 is " + test_support::Md5Text(zip) +
             " but must be " + wrong_md5 + ".\n"},
        {"a bundle shorter than its header", small, {}, "Read " + small + " error.\n"},
        {"no zip", text, {"--skip-prereq-check"}, "Read " + text + " error.\n"},
        {"no bundle", missing, {}, "Read " + missing + " error.\n"},
    };
    SampleMachine machine;
    machine.IsolateTemporaryAndHome();
    machine.Run([&] {
        SampleMachine::Prepare();
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            const std::string before = Listing();
            Strings args = {"--auto", "--skip-registration", "--packages-bundle", c.bundle};
            args.insert(args.end(), c.more.begin(), c.more.end());
            const RunResult run = RunInstaller(test_support::QuickMvsetupPath(), args);
            EXPECT_EQ(run.err, c.err);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(Listing(), before);
        }
        // The same bundle with the right digest installs.
        const RunResult good =
            RunInstaller(test_support::QuickMvsetupPath(),
                         {"--auto", "--skip-registration", "--packages-bundle", good_shell});
        EXPECT_EQ(good.exit_code, 0) << good.err;
        EXPECT_FALSE(test_support::InstalledPackages().empty());
    });
}

// Links planted under every name the installer writes into the temporary and the home
// directory, one of them dangling: their targets stay as they were and the installer leaves
// nothing of its own in either directory.
TEST(MvsetupDamagedInputTest, PlantedLinksAreNeverFollowed) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    SampleMachine machine;
    machine.IsolateTemporaryAndHome();
    machine.Run([&] {
        SampleMachine::Prepare({{"password", "pw"}});
        ASSERT_EQ(system("mkdir -p /tmp/victim && echo kept > /tmp/victim/file"), 0);
        const Strings kTemporary = {"def_config", "blkshot26_modules.lst"};
        const Strings kHome = {"libgcc_s.so.1", "libstdc++.so.6.0.24", "libssp.so.0",
                               "libpopt.so",    "libnewt.so",          "libslang.so"};
        for (const std::string& name : kTemporary)
            ASSERT_EQ(symlink("/tmp/victim/file", ("/var/tmp/" + name).c_str()), 0);
        for (const std::string& name : kHome)
            ASSERT_EQ(symlink("/tmp/victim/file", ("/root/" + name).c_str()), 0);
        ASSERT_EQ(symlink("/tmp/victim/dangling", "/root/.rpmmacros-dangling"), 0);
        const std::string before = Listing(false);

        const RunResult install =
            RunInstaller(test_support::QuickMvsetupPath(),
                         {"--auto", "--packages-bundle", test_support::SampleBundlePath(),
                          "--login", "u", "--password", "pw"});
        EXPECT_EQ(install.exit_code, 0) << install.err;
        EXPECT_EQ(test_support::ReadFileOrDie("/tmp/victim/file"), "kept\n");
        EXPECT_FALSE(Exists("/tmp/victim/dangling"));
        // The home's links stay; the temporary copies took the links' places and went with
        // their readers.
        std::string expected;
        for (const std::string& line : test_support::SplitLines(before)) {
            bool planted = false;
            for (const std::string& name : kTemporary)
                planted = planted || line.rfind("/var/tmp/" + name + " ", 0) == 0;
            if (!planted) expected += line + "\n";
        }
        // rpm itself makes its default database's folder when asked whether it manages the
        // system's packages.
        std::string after;
        for (const std::string& line : test_support::SplitLines(Listing(false)))
            if (line != "/root/.rpmdb d ") after += line + "\n";
        EXPECT_EQ(after, expected);
    });
}

}  // namespace
