// Where the option and text-UI libraries come from, in a fresh process (extraction_helper) with
// the built archive beside it; the copies out of the archive are tested with ExtractResource.
#include <gtest/gtest.h>

#include "tests/support/process_runner.h"
#include "tests/support/program_copy.h"
#include "tests/support/sample_resources.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(GetInstallSOTest, TheInstalledUninstallerTakesItsOwnFilesAndExtractsNothing) {
    test_support::TempDir dir;
    test_support::TempDir home;
    const std::string program = test_support::CopyProgram(dir, "extraction_helper", "mvsetup");
    dir.WriteFile("mvsetup.dat", test_support::SampleResourceArchive());
    test_support::RunOptions options;
    options.set_env["HOME"] = home.path();
    const test_support::RunResult result = test_support::RunProgram(
        program, {"install-so:libpopt.so,installed", "install-so:libnewt.so,installed"}, options);
    EXPECT_EQ(result.out,
              "/usr/lib/Veltran/Keepwell/uninstall/libpopt.so\n"
              "/usr/lib/Veltran/Keepwell/uninstall/libnewt.so\n")
        << result.err;
    EXPECT_TRUE(test_support::ListDirectory(home.path()).empty());
}

}  // namespace
