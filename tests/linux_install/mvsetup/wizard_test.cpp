// The installer as a wizard, judged as a user sees it: mvsetup itself in a real terminal (tmux)
// with Debian's newt, in the sample product's machine. The registration's screens are tested
// with the registration; these runs skip it.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/sample_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_rpms.h"
#include "tests/support/text_lines.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/zip_writer.h"

namespace {

using test_support::BuildZip;
using test_support::Exists;
using test_support::Holds;
using test_support::ReadFileOrDie;
using test_support::RunInstaller;
using test_support::RunProgram;
using test_support::RunResult;
using test_support::SampleMachine;
using test_support::TmuxPane;
using test_support::ZipMember;
using Strings = std::vector<std::string>;

constexpr char kWaiting[] = "/tmp/wizard/waiting";
constexpr char kGo[] = "/tmp/wizard/go";
constexpr char kMaps[] = "/tmp/wizard/maps";
// What the newt and slang libraries are called in a memory map.
constexpr char kSystemNewt[] = "/usr/lib/x86_64-linux-gnu/libnewt.so.0.52.23";
constexpr char kSystemSlang[] = "/usr/lib/x86_64-linux-gnu/libslang.so.2.3.3";

// The sample bundle with its dkms package holding the transaction at its scriptlet: it copies the
// installer's memory map, says it waits and waits (30 s at most) until the test lets it go.
std::string HoldingBundle(const test_support::TempDir& dir) {
    test_support::RpmPackage dkms;
    dkms.name = "dkms";
    dkms.version = "2.2.0.3";
    dkms.release = "99";
    dkms.summary = "dkms held by the test";
    dkms.description = "The sample's dkms package, holding the install for the test.";
    dkms.scriptlets = {
        {"post",
         "p=$PPID\n"
         "for i in 1 2 3 4 5 6 7 8; do\n"
         "  case \"$(cat /proc/$p/comm)\" in mvsetup*) cat /proc/$p/maps > /tmp/wizard/maps; "
         "break;; "
         "esac\n"
         "  p=$(awk '/^PPid:/ { print $2 }' /proc/$p/status)\n"
         "done\n"
         "touch /tmp/wizard/waiting\n"
         "i=0; while [ ! -e /tmp/wizard/go ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"}};
    return dir.WriteFile("holding.zip", test_support::SampleBundleWith(dkms));
}

// The wizard of `command` in a terminal of 80 x 25.
TmuxPane Wizard(const Strings& command) {
    std::map<std::string, std::string> env = test_support::SanitizerEnvironment();
    env["HOME"] = "/root";
    env["LANG"] = "C.UTF-8";
    env["LC_ALL"] = "C.UTF-8";
    env["PATH"] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    return TmuxPane(command, 80, 25, env);
}

// Waits until the file exists (the holding package waits at its scriptlet).
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (Exists(path)) return true;
        usleep(10000);
    }
    return false;
}

// After the package window: the build of the kernel module, which the wizard asks for, and the
// summary, which "Exit" leaves. The program's exit status.
int FinishInstall(const TmuxPane& pane) {
    if (!pane.WaitForText("Continue", 20000)) {
        ADD_FAILURE() << pane.Screen();
        return -1;
    }
    pane.SendKeys({"Enter"});
    EXPECT_TRUE(pane.WaitForText("Installation Completed", 20000)) << pane.Screen();
    const std::string summary = pane.Screen();
    EXPECT_TRUE(Holds(summary, "Congratulations!")) << summary;
    EXPECT_TRUE(Holds(summary, "Exit")) << summary;
    pane.SendKeys({"Enter"});
    return pane.WaitForExit();
}

// No copy of the archive's libraries stays in the home directory.
void ExpectNoCopiesLeft() {
    EXPECT_EQ(RunProgram("/bin/sh", {"-c", "ls -d /root/.mvsetup-* 2>/dev/null"}).out, "");
}

TEST(MvsetupWizardTest, InstallsThroughTheComponentScreenAndThePackageWindow) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    test_support::TempDir dir;
    const std::string bundle = HoldingBundle(dir);
    const std::string empty = dir.WriteFile("empty", "");
    SampleMachine machine;
    machine.IsolateTemporaryAndHome();
    // Without the system's newt the archive's is loaded, over the system's slang.
    machine.root().Bind(empty, kSystemNewt);
    machine.Run([&] {
        SampleMachine::Prepare();
        ASSERT_EQ(system("mkdir -p /tmp/wizard"), 0);
        const TmuxPane pane = Wizard(
            {test_support::QuickMvsetupPath(), "--packages-bundle", bundle, "--skip-registration"});
        ASSERT_TRUE(pane.started()) << pane.error();
        ASSERT_TRUE(pane.WaitForText("Component Selection")) << pane.Screen();
        const std::string components = pane.Screen();
        for (const char* shown :
             {"Backup Agent Setup Powered by Veltran Strelvik Engine",
              "<Tab>/<Shift+Tab> between elements   |   <Space> selects",
              "[*] Backup Agent for Linux", "[ ] Tollivane 12.5.12420", "Next >", "Cancel"})
            EXPECT_TRUE(Holds(components, shown)) << shown << "\n" << components;
        pane.SendKeys({"Tab", "Enter"});

        // The package window, held open at the dkms package.
        ASSERT_TRUE(WaitForFile(kWaiting)) << pane.Screen();
        ASSERT_TRUE(pane.WaitForText("Name:    dkms-2.2.0.3-99")) << pane.Screen();
        const std::string packages = pane.Screen();
        for (const char* shown :
             {"Installing Backup Agent Packages", "Summary: dkms held by the test",
              "Package progress", "Overall progress"})
            EXPECT_TRUE(Holds(packages, shown)) << shown << "\n" << packages;
        const std::string maps = ReadFileOrDie(kMaps);
        EXPECT_TRUE(Holds(maps, "/libnewt.so (deleted)")) << maps;
        EXPECT_TRUE(Holds(maps, kSystemSlang));
        EXPECT_FALSE(Holds(maps, kSystemNewt));
        ASSERT_EQ(system("touch /tmp/wizard/go"), 0);

        EXPECT_EQ(FinishInstall(pane), 0);
        EXPECT_EQ(
            test_support::InstalledPackages(),
            (Strings{"KeepwellAgent-12.5.12420", "blkshot26_modules-0.7.120", "dkms-2.2.0.3"}));
        ExpectNoCopiesLeft();
    });
}

TEST(MvsetupWizardTest, OneOptionalFeatureIsInstalledWithoutTheComponentScreen) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    test_support::TempDir dir;
    const std::string bundle = HoldingBundle(dir);
    const std::string empty = dir.WriteFile("empty", "");
    const std::string description =
        "<msidb><product_short>Keepwell</product_short><version>12.5.12420</version>"
        "<feature_def name=\"KeepwellAgent\" display=\"Backup Agent for Linux\">"
        "<package name=\"blkshot26_modules\"/><package name=\"dkms\"/></feature_def>"
        "<feature_def name=\"Tollivane\" basefeature=\"1\"/></msidb>";
    SampleMachine machine;
    machine.IsolateTemporaryAndHome();
    // Without the system's newt and slang the archive's slang and newt are loaded.
    machine.root().Bind(empty, kSystemNewt);
    machine.root().Bind(empty, kSystemSlang);
    machine.Run([&] {
        SampleMachine::Prepare();
        ASSERT_EQ(system("mkdir -p /tmp/wizard"), 0);
        const std::string program = test_support::InstallerWithArchive(
            test_support::QuickMvsetupPath(), "/tmp/one",
            BuildZip(test_support::ResourceArchiveMembers({{"install.xml", description}})));
        const TmuxPane pane = Wizard({program, "--packages-bundle", bundle, "--skip-registration"});
        ASSERT_TRUE(pane.started()) << pane.error();
        // The agent for virtualization servers on a host that is not their platform.
        ASSERT_TRUE(pane.WaitForText("Virtualization SDK")) << pane.Screen();
        EXPECT_FALSE(Holds(pane.Screen(), "Component Selection"));
        pane.SendKeys({"Enter"});
        ASSERT_TRUE(WaitForFile(kWaiting)) << pane.Screen();
        EXPECT_TRUE(pane.WaitForText("Installing Backup Agent Packages")) << pane.Screen();
        const std::string maps = ReadFileOrDie(kMaps);
        EXPECT_TRUE(Holds(maps, "/libnewt.so (deleted)")) << maps;
        EXPECT_TRUE(Holds(maps, "/libslang.so (deleted)")) << maps;
        EXPECT_FALSE(Holds(maps, kSystemNewt));
        EXPECT_FALSE(Holds(maps, kSystemSlang));
        ASSERT_EQ(system("touch /tmp/wizard/go"), 0);
        EXPECT_EQ(FinishInstall(pane), 0);
        EXPECT_EQ(test_support::InstalledPackages(),
                  (Strings{"KeepwellAgent-12.5.12420", "Tollivane-12.5.12420",
                           "blkshot26_modules-0.7.120", "dkms-2.2.0.3"}));
        ExpectNoCopiesLeft();
    });
}

TEST(MvsetupWizardTest, AnUnattendedRunMapsNeitherNewtNorSlang) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    test_support::TempDir dir;
    const std::string bundle = HoldingBundle(dir);
    SampleMachine machine;
    machine.Run([&] {
        SampleMachine::Prepare();
        ASSERT_EQ(system("mkdir -p /tmp/wizard && touch /tmp/wizard/go"), 0);
        const RunResult install =
            RunInstaller(test_support::QuickMvsetupPath(),
                         {"--auto", "--skip-registration", "--packages-bundle", bundle});
        EXPECT_EQ(install.exit_code, 0) << install.err;
        const std::string maps = ReadFileOrDie(kMaps);
        EXPECT_TRUE(Holds(maps, "libpopt")) << maps;
        EXPECT_FALSE(Holds(maps, "libnewt")) << maps;
        EXPECT_FALSE(Holds(maps, "libslang")) << maps;
    });
}

// Errors that end the run before anything is installed end in the error box, with exit status 1.
TEST(MvsetupWizardTest, AnErrorThatEndsTheRunShowsTheErrorBox) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    struct Case {
        const char* name;
        Strings prefix;  // what starts the installer
        std::string shown;
    };
    const Case kCases[] = {
        {"an incompatible product", {}, "that you are going to install."},
        {"another user than root",
         {"/usr/bin/setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups"},
         "You should run this program as root"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SampleMachine machine;
        machine.root().AddFake(test_support::kUninstallerPath,
                               "[ \"$1\" = --product-info ] && echo 'QB_ADVANCED 12.5.1'");
        machine.Run([&] {
            SampleMachine::Prepare();
            Strings command = c.prefix;
            for (const std::string& arg :
                 {test_support::MvsetupPath(), std::string("--packages-bundle"),
                  test_support::SampleBundlePath(), std::string("--skip-registration")})
                command.push_back(arg);
            const TmuxPane pane = Wizard(command);
            ASSERT_TRUE(pane.started()) << pane.error();
            ASSERT_TRUE(pane.WaitForText(c.shown)) << pane.Screen();
            const std::string box = pane.Screen();
            EXPECT_TRUE(Holds(box, "Error")) << box;
            EXPECT_TRUE(Holds(box, "Exit")) << box;
            // The text UI had started: its root text stands behind the box.
            EXPECT_TRUE(Holds(box, "Backup Agent Setup Powered by Veltran Strelvik Engine")) << box;
            pane.SendKeys({"Enter"});
            EXPECT_EQ(pane.WaitForExit(), 1);
        });
    }
}

// The installed uninstaller asks before it removes anything; its checkbox decides the purge,
// whatever the command line said. It takes newt and slang from its own directory.
TEST(MvsetupWizardTest, TheUninstallerAsksAndItsCheckboxDecidesThePurge) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    test_support::TempDir dir;
    const std::string empty = dir.WriteFile("empty", "");
    struct Case {
        const char* name;
        Strings args;
        Strings keys;  // on the question, whose focus starts on "Next >"
        bool removed;
        bool purged;
    };
    const Case kCases[] = {
        {"cancelled", {"--purge"}, {"Tab", "Enter"}, false, false},
        {"purge unchecked", {"--purge"}, {"Tab", "Tab", "Space", "Tab", "Enter"}, true, false},
        {"purge checked", {}, {"Tab", "Tab", "Space", "Tab", "Enter"}, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        SampleMachine machine;
        machine.Run([&] {
            SampleMachine::Prepare();
            const RunResult install =
                RunInstaller(test_support::QuickMvsetupPath(),
                             {"--auto", "--skip-registration", "--packages-bundle",
                              test_support::SampleBundlePath()});
            ASSERT_EQ(install.exit_code, 0) << install.err;
            for (const char* library : {kSystemNewt, kSystemSlang})
                ASSERT_EQ(mount(empty.c_str(), library, nullptr, MS_BIND, nullptr), 0);
            Strings command = {test_support::kUninstallerPath};
            command.insert(command.end(), c.args.begin(), c.args.end());
            const TmuxPane pane = Wizard(command);
            ASSERT_TRUE(pane.WaitForText("Clean up all product traces")) << pane.Screen();
            const std::string question = pane.Screen();
            EXPECT_TRUE(Holds(question, "Uninstall")) << question;
            EXPECT_TRUE(
                Holds(question, "You have chosen to uninstall Backup Agent from the system."));
            EXPECT_TRUE(Holds(question, c.args.empty() ? "[ ] Clean up" : "[*] Clean up"))
                << question;
            pane.SendKeys(c.keys);
            if (c.removed) {
                ASSERT_TRUE(pane.WaitForText("successfully removed", 20000)) << pane.Screen();
                pane.SendKeys({"Enter"});
            }
            EXPECT_EQ(pane.WaitForExit(), 0);
            EXPECT_EQ(test_support::InstalledPackages().empty(), c.removed);
            EXPECT_EQ(Exists("/usr/lib/Veltran"), !c.removed);
            EXPECT_EQ(Exists("/etc/Veltran"), !c.purged);
        });
    }
}

}  // namespace
