// The engine end to end through the installer object, with real rpm on a private database:
// first install, upgrade, uninstall, and faults at each step.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "tests/linux_install/engine/fake_yum.h"
#include "tests/linux_install/engine/installer_test_support.h"
#include "tests/linux_install/engine/recording_descriptor_calls.h"
#include "tests/support/log_capture.h"

namespace {

using Strings = std::vector<std::string>;
using test_support::Fake;
using test_support::InstallerMachine;
using test_support::Refusing;
using test_support::RpmPackage;
using test_support::Tiny;

const RpmPackage kLib = Tiny("vt-lib", "1.0");
const RpmPackage kAgent1 = Tiny("vt-agent", "1.0", {"vt-lib"});
const RpmPackage kOld = Tiny("vt-old", "1.0");
const RpmPackage kAgent2 = Tiny("vt-agent", "2.0", {"vt-lib", "vt-new"});
const RpmPackage kNew = Tiny("vt-new", "2.0");

const Strings kFirstRecord = {"vt-agent-1.0", "vt-old-1.0", "vt-lib-1.0"};

// Version 1 with vt-old, then the installed product as the next run sees it.
void FirstInstall(InstallerMachine& machine, const RpmPackage& old = kOld,
                  const RpmPackage& lib = kLib) {
    machine.Description("<feature_def name=\"vt-agent\"/><feature_def name=\"vt-old\"/>");
    machine.Bundle({kAgent1, lib, old});
    machine.Install("vt-agent,vt-old");
    // The record lists the packages in removal order.
    EXPECT_EQ(machine.Record(), kFirstRecord);
    EXPECT_EQ(machine.Installed(), (Strings{"vt-agent-1.0", "vt-lib-1.0", "vt-old-1.0"}));
    Fake().installed_product = {QB_CLOUD, 12, 4, 1};
    Fake().installed_uninstall_dirs = {machine.record_dir(),
                                       machine.OtherProduct("Other", {"vt-lib"})};
}

// Version 2: vt-old is gone, vt-agent needs vt-new.
void Upgrade(InstallerMachine& machine, const RpmPackage& agent = kAgent2) {
    machine.Description("<feature_def name=\"vt-agent\"/>");
    machine.Bundle({agent, kLib, kNew});
    machine.Install("vt-agent");
}

TEST(InstallerRunTest, InstallsUpgradesAndUninstallsAProduct) {
    InstallerMachine machine;
    FirstInstall(machine);
    EXPECT_EQ(machine.scope().CommandsStartingWith("rpm -U").size(), 3u);

    test_support::LogCapture log(2);
    Upgrade(machine);
    EXPECT_EQ(machine.Installed(), (Strings{"vt-agent-2.0", "vt-lib-1.0", "vt-new-2.0"}));
    EXPECT_EQ(machine.Record(), (Strings{"vt-new-2.0", "vt-agent-2.0", "vt-lib-1.0"}));
    const std::string text = log.Text();
    EXPECT_NE(text.find("Already installed packages: <vt-agent vt-lib vt-old >"),
              std::string::npos);
    EXPECT_NE(text.find("Scheduling removal of obsolete packages: <vt-old >"), std::string::npos);
    EXPECT_NE(text.find("Uninstalling obsolete packages."), std::string::npos);
    EXPECT_EQ(Fake().status_progress_titles, (Strings{"Uninstalling obsolete Veltran packages"}));

    // The other product's record keeps vt-lib; the uninstaller's files and directory go.
    machine.Uninstall();
    EXPECT_EQ(machine.Installed(), (Strings{"vt-lib-1.0"}));
    EXPECT_EQ(machine.scope().CommandsStartingWith("rpm -e").size(), 3u);
    EXPECT_NE(access(machine.record_dir().c_str(), F_OK), 0);
    EXPECT_EQ(Fake().cleanser_deletions, 1);
}

TEST(InstallerRunTest, AnUpgradeThatShipsEverythingObsoletesNothing) {
    InstallerMachine machine;
    machine.Description("<feature_def name=\"vt-agent\"/>");
    machine.Bundle({kAgent1, kLib});
    machine.Install("vt-agent");
    Fake().installed_product = {QB_CLOUD, 12, 4, 1};
    test_support::LogCapture log(2);
    machine.Install("vt-agent");
    EXPECT_NE(log.Text().find("ScheduleObsoletePackagesRemoval: no packages were obsoleted."),
              std::string::npos);
    EXPECT_EQ(machine.Record(), (Strings{"vt-agent-1.0", "vt-lib-1.0"}));
}

// After each fault of an upgrade the record is whole and lists every package that is still
// installed; what it lists beyond that is the gaps the comments name.
TEST(InstallerRunTest, FaultsLeaveAWholeRecordOfEveryInstalledPackage) {
    struct Case {
        const char* name;
        bool refusing_old;    // vt-old's removal fails
        bool refusing_agent;  // vt-agent 2.0's install fails
        bool record_fails;    // the record cannot be written
        Strings installed;
        Strings record;
    };
    const Case kCases[] = {
        // vt-new went in before vt-agent failed, and is not recorded.
        {"rpm -U fails",
         false,
         true,
         false,
         {"vt-agent-1.0", "vt-lib-1.0", "vt-new-2.0", "vt-old-1.0"},
         kFirstRecord},
        {"rpm -e of an obsolete package fails",
         true,
         false,
         false,
         {"vt-agent-2.0", "vt-lib-1.0", "vt-new-2.0", "vt-old-1.0"},
         {"vt-new-2.0", "vt-agent-2.0", "vt-old-1.0", "vt-lib-1.0"}},
        // The new packages are not recorded, and vt-old, removed, still is.
        {"the record's write fails",
         false,
         false,
         true,
         {"vt-agent-2.0", "vt-lib-1.0", "vt-new-2.0"},
         kFirstRecord},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        InstallerMachine machine;
        FirstInstall(machine, c.refusing_old ? Refusing(kOld, "preun") : kOld);
        if (c.record_fails) {
            ASSERT_EQ(mkdir((machine.record_dir() + "/uninstall.xml.tmp").c_str(), 0700), 0);
        }
        const bool fails = c.refusing_old || c.refusing_agent || c.record_fails;
        try {
            Upgrade(machine, c.refusing_agent ? Refusing(kAgent2, "pre") : kAgent2);
            EXPECT_FALSE(fails);
        } catch (const Error&) {
            EXPECT_TRUE(fails);
        }
        EXPECT_EQ(machine.Installed(), c.installed);
        EXPECT_EQ(machine.Record(), c.record);
    }
}

TEST(InstallerRunTest, AFailedRemovalEndsTheUninstallAndTheRecordKeepsWhatIsLeft) {
    InstallerMachine machine;
    FirstInstall(machine, kOld, Refusing(kLib, "preun"));
    Fake().installed_uninstall_dirs = {machine.record_dir()};
    EXPECT_THROW(machine.Uninstall(), TransactionError);
    // What went before the failure has left the record too.
    EXPECT_EQ(machine.Installed(), (Strings{"vt-lib-1.0"}));
    EXPECT_EQ(machine.Record(), (Strings{"vt-lib-1.0"}));
    EXPECT_EQ(access((machine.record_dir() + "/uninstall").c_str(), F_OK), 0);
}

// rpm itself removes a package that an upgrade's package obsoletes; the record forgets it, and
// the product can be uninstalled whole.
TEST(InstallerRunTest, AnUpgradeThatObsoletesAPackageLeavesTheProductUninstallable) {
    InstallerMachine machine;
    FirstInstall(machine);
    Fake().installed_uninstall_dirs = {machine.record_dir()};
    RpmPackage agent = kAgent2;
    agent.obsoletes = {"vt-old"};
    test_support::LogCapture log(2);
    Upgrade(machine, agent);
    EXPECT_EQ(machine.Installed(), (Strings{"vt-agent-2.0", "vt-lib-1.0", "vt-new-2.0"}));
    EXPECT_EQ(machine.Record(), (Strings{"vt-new-2.0", "vt-agent-2.0", "vt-lib-1.0"}));
    EXPECT_NE(log.Text().find("Package vt-old-1.0-1 is not installed: counted as removed."),
              std::string::npos);
    machine.Uninstall();
    EXPECT_EQ(machine.Installed(), Strings{});
    EXPECT_NE(access(machine.record_dir().c_str(), F_OK), 0);
}

// The upgrade recorded its packages, but the write that takes the obsolete package out of the
// record failed: the uninstall counts what rpm no longer has as removed and removes the rest.
TEST(InstallerRunTest, ARecordLeftStaleByAFailedWriteNoLongerBlocksTheUninstall) {
    InstallerMachine machine;
    FirstInstall(machine);
    Fake().installed_uninstall_dirs = {machine.record_dir()};
    {
        test_support::RecordingDescriptorCalls calls;
        calls.FailRename(2);
        EXPECT_THROW(Upgrade(machine), FileError);
    }
    EXPECT_EQ(machine.Installed(), (Strings{"vt-agent-2.0", "vt-lib-1.0", "vt-new-2.0"}));
    EXPECT_EQ(machine.Record(),
              (Strings{"vt-new-2.0", "vt-agent-2.0", "vt-old-1.0", "vt-lib-1.0"}));
    test_support::LogCapture log(2);
    machine.Uninstall();
    EXPECT_EQ(machine.Installed(), Strings{});
    EXPECT_NE(log.Text().find("Package vt-old-1.0-1 is not installed: counted as removed."),
              std::string::npos);
    EXPECT_NE(access(machine.record_dir().c_str(), F_OK), 0);
}

// A conflict name that holds a ';' stands before a ranged conflict in the header: the range
// still belongs to its own conflict.
TEST(InstallerRunTest, AConflictErasesOnlyVersionsInsideItsOwnRange) {
    struct Case {
        const char* installed;
        Strings after;
    };
    const Case kCases[] = {
        {"3.0", {"vt-new-1.0", "vt-old-3.0"}},
        {"1.5", {"vt-new-1.0"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.installed);
        InstallerMachine machine;
        ASSERT_EQ(
            test_support::RpmInstallDirectly(test_support::TestRpm(Tiny("vt-old", c.installed)),
                                             machine.scope().PrivateDb()),
            0);
        RpmPackage next = Tiny("vt-new", "1.0");
        next.conflicts = {"aa;vt-old", "vt-old < 2"};
        machine.Description("<feature_def name=\"vt-new\"/>");
        machine.Bundle({next});
        machine.Install("vt-new");
        EXPECT_EQ(machine.Installed(), c.after);
    }
}

}  // namespace

namespace {

TEST(InstallerRunTest, ASnapshotModulePackageBringsTheBuildToolsFirst) {
    InstallerMachine machine;
    machine.Description(
        "<product_short>Ignored</product_short><product_short>Keepwell</product_short>"
        "<feature_def name=\"blkshot_modules\"/>");
    machine.Bundle({Tiny("blkshot_modules", "1.0")});
    Driver::detail::SetKernelReleaseForTesting("4.14.11-1");
    Fake().distro_flags = LV_USE_YUM_INSTALL;
    test_support::FakeYum yum;
    for (const char* name : {"gcc", "make", "perl", "kernel-devel-4.14.11-1"})
        yum.Reply(std::string("-y install ") + name, "");
    testing::internal::CaptureStderr();
    machine.Install("blkshot_modules");
    const std::string err = testing::internal::GetCapturedStderr();
    Driver::detail::SetKernelReleaseForTesting(nullptr);
    EXPECT_NE(err.find("Trying to install the required packages by using YUM.\n"),
              std::string::npos);
    size_t installs = 0;
    for (const Strings& call : yum.Calls()) installs += call.size() == 3 && call[0] == "-y";
    EXPECT_EQ(installs, 4u);
    EXPECT_EQ(machine.Installed(), (Strings{"blkshot_modules-1.0"}));
    // The second "product_short" names the uninstall directory.
    EXPECT_EQ(machine.record_dir().substr(machine.record_dir().size() - 19), "/Keepwell/uninstall");
}

}  // namespace
