// What follows one "dkms install", for each kind of output dkms gives.
#include "linux_install/driver/dkms_install_step.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The sample texts hold a version or a kernel release as dkms would print them, so the decision
// has to work from parts of a message and not from a whole line.
constexpr char kAlreadyInstalled[] =
    "Error! This module/version combo is already installed\nfor kernel 3.10.0-862.el7.x86_64";
constexpr char kNoModule[] = "Error! Could not locate blkshot26.ko for this kernel.";
// Both halves count: the table shows that "Your kernel headers for kernel" without "cannot be
// found", or the reverse, is a plain failure.
constexpr char kNoHeaders[] =
    "Error! Your kernel headers for kernel 3.10.0-862.el7.x86_64 cannot be found.";
// This message and the next two call for the same step, loading the tarball again, as long as that
// has not been done yet.
constexpr char kNoSourceDirectory[] = "Error! Could not find module source directory.";
constexpr char kTreeLacksIt[] = "Error! DKMS tree does not contain: blkshot26/0.10.1";
constexpr char kNoDkmsConf[] = "Error! Could not locate dkms.conf file.";

// The table fixes which sign wins. "Already installed" and a missing module are looked at before
// the exit code, so they count even when dkms exits with 0; a completed install counts even when
// it exits with 1.
TEST(DkmsInstallStepTest, EachOutputLeadsToItsStep) {
    using Step = DkmsInstallStep;
    const struct {
        const char* name;
        std::string output;
        // A value of -1 stands for a process that could not be waited for; with no output it is a
        // failure like exit 1.
        int exit_code;
        // The two flags keep the retries from going round forever: each remedy is offered once.
        // After an uninstall the "already installed" text no longer decides, and the exit code
        // does: 3 is a failure, 0 a success.
        bool uninstalled_once;
        // After a reload the same messages give kFinalFailure, not kFailure, so a caller can tell
        // the two apart.
        bool tarball_reloaded;
        Step step;
    } kCases[] = {
        {"already installed", kAlreadyInstalled, 3, false, false, Step::kUninstallAndRetry},
        {"already installed, though dkms exited with 0", kAlreadyInstalled, 0, false, false,
         Step::kUninstallAndRetry},
        {"already installed after an uninstall", kAlreadyInstalled, 3, true, false, Step::kFailure},
        {"already installed after an uninstall, exit 0", kAlreadyInstalled, 0, true, false,
         Step::kSuccess},
        {"no module for the kernel", kNoModule, 6, false, false, Step::kBuild},
        {"no module, though dkms exited with 0", kNoModule, 0, false, false, Step::kBuild},
        {"kernel headers not found", kNoHeaders, 1, false, false, Step::kBuild},
        {"kernel headers, no 'cannot be found'", "Your kernel headers for kernel 4.18 are old", 1,
         false, false, Step::kFailure},
        {"'cannot be found' alone", "The file cannot be found.", 1, false, false, Step::kFailure},
        {"exit 0", "Installation\nDKMS: install completed.", 0, false, false, Step::kSuccess},
        {"no source directory", kNoSourceDirectory, 2, false, false, Step::kReloadTarball},
        {"tree lacks the module", kTreeLacksIt, 2, false, false, Step::kReloadTarball},
        {"no dkms.conf", kNoDkmsConf, 2, false, false, Step::kReloadTarball},
        {"no source directory after a reload", kNoSourceDirectory, 2, false, true,
         Step::kFinalFailure},
        {"no dkms.conf after a reload", kNoDkmsConf, 2, true, true, Step::kFinalFailure},
        {"'Install Completed' with a failing exit", "DKMS: Install Completed.", 1, false, false,
         Step::kSuccess},
        {"anything else", "Error! Bad return status for module build on kernel", 10, false, false,
         Step::kFailure},
        {"no output, exit 1", "", 1, false, false, Step::kFailure},
        {"no output, could not be waited for", "", -1, false, false, Step::kFailure},
    };
    for (const auto& c : kCases) {
        // The decision gets all it needs as arguments, so the cases need no setup and may stand in
        // any order.
        EXPECT_EQ(
            DecideDkmsInstallStep(c.output, c.exit_code, c.uninstalled_once, c.tarball_reloaded),
            c.step)
            << c.name;
    }
}

}  // namespace
