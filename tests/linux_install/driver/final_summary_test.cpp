// The final summary's console face: the text composed from the status word and what was
// detected, printed with a line break.
#include "linux_install/driver/final_summary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "linux_install/driver/install_status.h"
#include "tests/support/driver_services_fake.h"

namespace {

const std::string kSuccess =
    "Congratulations!\nBackup Agent has been successfully installed on the system.\n";
const std::string kProblems =
    "Installation of the Backup Agent packages has finished.\nThe following problems occurred:\n";
const std::string kHowto = "See 'HOWTO.INSTALL' for further instructions.\n";
const std::string kFirewall =
    "Warning: A firewall has been detected on the system.\nPlease configure the firewall to "
    "allow connections\nto Backup Agent.\n";
const std::string kR1soft =
    "Warning: An R1Soft backup agent has been detected in the system.\nThe system may work "
    "incorrectly if Backup Agent and this agent run concurrently.\n";
const std::string kNotRegistered =
    "Failed to register the installed agent on the management server. You can do it manually "
    "later.";

// The name is the service's own, such as "veltran_zvs", and the line brings its own line break, so
// several failures can be joined directly.
std::string FailedService(const std::string& name) {
    return "- failed to start service '" + name + "'.\n";
}

class FinalSummaryTest : public testing::Test {
protected:
    // The status word and the two detection flags are globals that the cases overwrite. Putting
    // them back here keeps a later test in the same process from starting with the last case's
    // problems.
    ~FinalSummaryTest() override {
        InstallStatus = kInstallStatusAllDone;
        firewallDetected = false;
        r1softDetected = false;
    }

    test_support::FakeDriverScope scope_;
};

TEST_F(FinalSummaryTest, SaysWhatWentWrong) {
    struct Case {
        const char* name;
        // Bits taken out of kInstallStatusAllDone. A set bit means a step that is done, so 0 is
        // full success and 0x1 alone is an agent service that didn't start.
        uint32_t cleared;
        bool firewall;
        bool r1soft;
        std::string text;
    };
    // Any cleared bit replaces the success text with the problem list, which ends with the HOWTO
    // line. Bits 0x40 and 0x100 do so without adding a line of their own. The firewall and R1Soft
    // warnings follow after a blank line each, but not when 0x1 is cleared: with the agent down
    // they are left out even though both were detected. With 0x10 cleared the agent runs, so the
    // R1Soft warning stays.
    const Case kCases[] = {
        {"success", 0, false, false, kSuccess},
        {"success with a firewall", 0, true, false, kSuccess + "\n" + kFirewall},
        {"success with both warnings", 0, true, true, kSuccess + "\n" + kFirewall + "\n" + kR1soft},
        {"storage service only", 0x40, false, false, kProblems + kHowto},
        {"agent down: no warnings", 0x1, true, true,
         kProblems + FailedService("veltran_agent") + kHowto},
        {"zvs down and not registered", 0x8 | 0x20, false, false,
         kProblems + FailedService("veltran_zvs") + kNotRegistered + kHowto},
        {"problems with the agent running", 0x10, false, true,
         kProblems + FailedService("veltran_rsm") + kHowto + "\n" + kR1soft},
        {"every step", 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x200, false, false,
         kProblems + FailedService("veltran_agent") + FailedService("veltran_zvs") +
             FailedService("veltran_rsm") +
             "- failed to build the BlkShot kernel module. Operations with disk-level backups "
             "will not be available.\n"
             "- failed to load the BlkShot kernel module.\n" +
             kNotRegistered +
             "- the current version of Parallels Cloud Server is not supported. Operations with "
             "virtual machines and containers will not be available.\n" +
             kHowto},
        {"a bit without a step", 0x100, false, false, kProblems + kHowto},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // For 0x8 | 0x20 the mask clears 0x28 and leaves the other steps done, which gives the
        // veltran_zvs line and then the registration message.
        InstallStatus = kInstallStatusAllDone & ~c.cleared;
        firewallDetected = c.firewall;
        r1softDetected = c.r1soft;
        testing::internal::CaptureStdout();
        ShowFinalSummary();
        // Text still held in stdio's buffer has to reach the redirected stdout before the capture
        // is read.
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text + "\n");
    }
}

}  // namespace
