// The uninstaller's files, each case in a fresh process (uninstaller_helper) that carries the
// built resource archive: the product directories come from its named strings, which a process
// reads once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/file/zipfile.h"
#include "tests/support/memory_zip.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/sample_resources.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/throwaway_root.h"

namespace {

using test_support::RunResult;
using test_support::TempDir;

constexpr char kUninstallDir[] = "/usr/lib/Veltran/Keepwell/uninstall";

// The helper as "mvsetup" in `dir`, with the built archive as its ".zip" section.
std::string Program(const TempDir& dir) {
    return test_support::CopyProgram(dir, "uninstaller_helper", "mvsetup",
                                     test_support::SampleResourceArchive());
}

// The commands that build the installer object over the built package container, with `tmp` as
// the temporary directory.
std::vector<std::string> WithPackages(const std::string& tmp, std::vector<std::string> commands) {
    commands.insert(commands.begin(), {"bundle:" VELTRAN_PKGCRATE_PATH, "tmp:" + tmp});
    return commands;
}

// rpm keeps its default database below the home directory: the runs that build the installer
// object get a home of their own, so that they never make one in root's.
test_support::RunOptions InHome(const TempDir& home) {
    test_support::RunOptions options;
    options.set_env["HOME"] = home.path();
    return options;
}

mode_t ModeOf(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(UninstallerFilesTest, TheTransactionCarriesTheNineFilesAndACopyOfTheProgram) {
    TempDir dir;
    TempDir root;
    const RunResult result = test_support::RunProgram(
        Program(dir), WithPackages(dir.path(), {"root:" + root.path(), "files"}), InHome(dir));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string uninstall = root.path() + kUninstallDir;
    std::vector<std::string> expected;
    for (const char* file :
         {"rpmrc", "macros", "def_config", "libpopt.so", "libslang.so", "libnewt.so"})
        expected.push_back("resource " + uninstall + "/" + file);
    for (const char* line : {"exec <dir>/uninstall-bin", "file <dir>/uninstall",
                             "file <dir>/uninstall.xml", "installed"}) {
        std::string text = line;
        if (text.find("<dir>") != std::string::npos) text.replace(text.find("<dir>"), 5, uninstall);
        expected.push_back(text);
    }
    EXPECT_EQ(test_support::SplitLines(result.out), expected) << result.err;

    // The copy keeps the program's archive: read back as a zip, and run, it reads its named
    // strings from there.
    const std::string copy = uninstall + "/uninstall-bin";
    EXPECT_EQ(ModeOf(copy), 0755u);
    const std::unique_ptr<si_dir> archive(
        OpenZipFile(test_support::MemoryFileWith(test_support::ReadFileOrDie(copy))));
    ASSERT_TRUE(archive);
    std::unique_ptr<si_file> description(archive->OpenI(u"install.xml", true));
    ASSERT_TRUE(description);
    const RunResult copied = test_support::RunProgram(copy, {"dirs"});
    EXPECT_EQ(copied.out,
              "/usr/lib/Veltran /usr/lib/Veltran/Keepwell /usr/lib/Veltran/system_libs/5.3.0\n")
        << copied.err;
}

// The installed script, run as a user would, hands the uninstaller copy "-u" and every argument
// as it was given.
TEST(UninstallerFilesTest, TheScriptStartsTheCopyWithEachArgumentWhole) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    TempDir dir;
    const std::string program = Program(dir);
    const std::string script = std::string(kUninstallDir) + "/uninstall";
    const std::string copy = std::string(kUninstallDir) + "/uninstall-bin";
    test_support::ThrowawayRoot root;
    root.AddFake(copy);
    root.Run([&] {
        const RunResult written =
            test_support::RunProgram(program, WithPackages(dir.path(), {"script"}));
        EXPECT_EQ(written.out.substr(0, 8), "written\n") << written.err;
        EXPECT_EQ(test_support::ReadFileOrDie(script),
                  "#!/bin/bash\n"
                  "export LD_LIBRARY_PATH=/usr/lib/Veltran/system_libs/5.3.0:"
                  "/usr/lib/Veltran/Keepwell/Common\n"
                  "/usr/lib/Veltran/Keepwell/uninstall/uninstall-bin -u \"$@\"\n");
        EXPECT_EQ(ModeOf(script), 0755u);
        EXPECT_EQ(test_support::RunProgram(script, {"--purge", "/var/my tmp"}).exit_code, 0);
    });
    EXPECT_EQ(root.FakeCalls(copy),
              (std::vector<std::vector<std::string>>{{copy, "-u", "--purge", "/var/my tmp"}}));
}

// The script is written beside the old one and renamed into place once it is on disk; a script
// that cannot be written ends the run and leaves the old one as it was.
TEST(UninstallerFilesTest, TheScriptIsWrittenWholeOrTheRunEnds) {
    TempDir dir;
    const std::string program = Program(dir);
    TempDir root;
    const std::string uninstall = root.path() + kUninstallDir;
    const std::string script = uninstall + "/uninstall";
    const std::string next = uninstall + "/uninstall.new";
    ASSERT_EQ(system(("mkdir -p '" + uninstall + "'").c_str()), 0);
    root.WriteFile(std::string(kUninstallDir).substr(1) + "/uninstall", "old script");
    // Left by a run that ended half way.
    root.WriteFile(std::string(kUninstallDir).substr(1) + "/uninstall.new", "stale");
    const std::vector<std::string> calls = {"open " + uninstall, "open " + next,
                                            "fchmod " + next,    "write " + next,
                                            "fsync " + next,     "rename " + next + " " + script};
    const std::string failure = "Create temp file " + script + " error.";
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::vector<std::string> out;
        std::string script;  // how the script begins afterwards
    };
    std::vector<std::string> failed_calls = calls;
    failed_calls.push_back("unlink " + next);
    std::vector<std::string> written_calls = calls;
    written_calls.push_back("fsync " + uninstall);
    const Case cases[] = {
        {"a rename that fails", {"fail-rename", "script"}, {failure}, "old script"},
        {"replaced", {"script"}, {"written"}, "#!/bin/bash\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> commands = {"root:" + root.path()};
        commands.insert(commands.end(), c.commands.begin(), c.commands.end());
        const RunResult result =
            test_support::RunProgram(program, WithPackages(dir.path(), commands), InHome(dir));
        std::vector<std::string> expected = c.out;
        const std::vector<std::string>& made = c.out[0] == failure ? failed_calls : written_calls;
        expected.insert(expected.end(), made.begin(), made.end());
        EXPECT_EQ(test_support::SplitLines(result.out), expected) << c.name << "\n" << result.err;
        EXPECT_EQ(test_support::ReadFileOrDie(script).substr(0, c.script.size()), c.script)
            << c.name;
        EXPECT_EQ(test_support::ListDirectory(uninstall), std::vector<std::string>{"uninstall"})
            << c.name;
    }

    // No folder for the script: the run ends, and the log says why.
    TempDir blocked;
    blocked.WriteFile("usr", "a file where the folders would go");
    const std::string path = blocked.path() + kUninstallDir + "/uninstall";
    const RunResult failed = test_support::RunProgram(
        program, WithPackages(dir.path(), {"root:" + blocked.path(), "script"}), InHome(dir));
    EXPECT_EQ(test_support::SplitLines(failed.out),
              (std::vector<std::string>{"Create temp file " + path + " error.",
                                        "open " + blocked.path() + kUninstallDir}))
        << failed.err;
    EXPECT_NE(failed.err.find("Create temp file " + path + " error."), std::string::npos)
        << "the error is logged";
}

}  // namespace
