// The snapshot module's installation end to end in a throw-away root (module_scenario.h): what
// dkms is asked, what the installer logs and prints, and what it answers.
#include "linux_install/driver/kernel_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux_install/driver/dkms_module.h"
#include "linux_install/driver/install_status.h"
#include "linux_install/driver/kernel_module_messages.h"
#include "linux_install/driver/options.h"
#include "linux_install/engine/console_message.h"
#include "tests/linux_install/driver/module_scenario.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"

namespace {

using module_test::Calls;
using module_test::DkmsAnswer;
using module_test::DkmsCall;
using module_test::kInstalled;
using module_test::kName;
using module_test::kRelease;
using module_test::kVersion;
using module_test::MakeDirs;
using module_test::ModuleScenario;
using module_test::RunRecord;
using module_test::TreeDirectory;
using Steps = std::vector<std::string>;

// dkms's answer when the module has not been built for the running kernel: the text, then exit
// status 6. After it the installer turns to the build or, where builds are manual, to a second
// install.
const DkmsAnswer kNoModule{"Error! Could not locate blkshot26.ko for " + std::string(kRelease), 6};
// The answer for a version that is in place already: exit status 3, with a text broken over two
// lines. It makes the installer uninstall that version and install again, once.
const DkmsAnswer kAlreadyInstalled{
    "Error! This module/version combo is already installed\nfor kernel " + std::string(kRelease),
    3};

// An entry for this kernel makes the dkms tree exist without offering a module for kRelease.
// Without any entry the installer would load the tarball first, and the expected steps would
// shift.
constexpr char kOtherKernel[] = "2.6.32-754.el6.x86_64";

bool Built() { return (InstallStatus & InstallStatusBit::kSnapshotModuleBuilt) != 0; }

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The calls' arguments without the path the fake was started by.
Calls Arguments(const Calls& calls) {
    // A recorded call starts with the program's path, so {path, "-a"} becomes {"-a"}. The step
    // over the first word relies on each call having at least one.
    Calls arguments;
    for (const auto& call : calls) arguments.emplace_back(call.begin() + 1, call.end());
    return arguments;
}

// A dkms tree that holds the module for another kernel only, and the build tree that the
// compiler check needs.
void TreeWithoutThisKernel() {
    MakeDirs(TreeDirectory() + kOtherKernel);
    MakeDirs(std::string("/lib/modules/") + kRelease + "/build/include");
}

std::string BuildFailure() {
    return "Backup Agent Setup has failed to build the kernel modules. See files "
           "'/var/log/morvalint-setup.log' and '/var/lib/dkms/blkshot26/0.10.1/build/make.log' "
           "for error messages.\n";
}

class KernelModuleTest : public testing::Test {
protected:
    test_support::FakeDriverScope driver_;
};

// An entry for the running kernel lets the installer skip the build. The order of the commands
// counts: dkms places the module, depmod -a rebuilds the dependency lists, and modprobe -n, a dry
// run, looks the module up without loading it.
TEST_F(KernelModuleTest, APrebuiltEntryGoesStraightToTheInstall) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleScenario scenario;
    const auto result = scenario.Run([](RunRecord& record) {
        MakeDirs(TreeDirectory() + kOtherKernel);
        MakeDirs(TreeDirectory() + kRelease);
        EXPECT_TRUE(InstallKernelModule(kName, kVersion));
        EXPECT_TRUE(Built());
        EXPECT_TRUE(record.Logged("Binary blkshot for " + std::string(kRelease) + " is here"));
        EXPECT_TRUE(
            record.Logged("Precompiled blkshot26 for 0.10.1 is found, trying to skip build"))
            << record.log.Text();
        // No compiler check, and the commands read as written.
        EXPECT_EQ(record.commands,
                  (Steps{"/usr/sbin/dkms install -m blkshot26 -v 0.10.1  2>&1",
                         "depmod -a > /dev/null 2>&1", "modprobe -n blkshot26 > /dev/null 2>&1"}));
    });
    EXPECT_EQ(result.out, "Please wait while installing kernel module...Done\n");
    EXPECT_EQ(result.err, "");
    // record.commands holds the shell's text, while the fakes record the words they were started
    // with. Redirections and spare blanks are gone here, so a command that reads well but splits
    // wrongly would still fail.
    EXPECT_EQ(scenario.FakeCalls(module_test::kDkms), Calls{DkmsCall("install")});
    EXPECT_EQ(Arguments(scenario.FakeCalls(module_test::kDepmod)), (Calls{{"-a"}}));
    EXPECT_EQ(Arguments(scenario.FakeCalls(module_test::kModprobe)), (Calls{{"-n", "blkshot26"}}));
}

// Status 3 from the first install leads to an uninstall and a second try. When that gets the same
// answer, the installer gives up instead of looping: it returns false and leaves the status bit
// clear.
TEST_F(KernelModuleTest, AnInstalledVersionIsUninstalledOnce) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const struct {
        const char* name;
        DkmsAnswer second;
        bool installed;
    } kCases[] = {
        {"then installed", kInstalled, true},
        {"installed again", kAlreadyInstalled, false},
    };
    for (const auto& c : kCases) {
        ModuleScenario scenario;
        scenario.SetInstallAnswers({kAlreadyInstalled, c.second});
        const auto result = scenario.Run([&](RunRecord&) {
            MakeDirs(TreeDirectory() + kRelease);
            EXPECT_EQ(BuildModuleWithDkms(kName, kVersion), c.installed) << c.name;
            EXPECT_EQ(Built(), c.installed) << c.name;
        });
        EXPECT_EQ(scenario.DkmsSteps(), (Steps{"install", "uninstall", "install"})) << c.name;
        EXPECT_EQ(scenario.FakeCalls(module_test::kDkms)[1], DkmsCall("uninstall")) << c.name;
        EXPECT_EQ(result.err, c.installed ? ""
                                          : "Automatic installation of the kernel module has "
                                            "failed. Try to manually install the module later.\n")
            << c.name;
    }
}

// Status 6 leads from install to build and then to a second install, which succeeds. The 512
// expected at the end of the run is a wait status: ls exits with 2 when its pattern matches no
// file, and system() returns that in the high byte, 2 * 256 = 512.
TEST_F(KernelModuleTest, UnattendedAMissingModuleIsBuiltWithoutAQuestion) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleScenario scenario;
    scenario.SetInstallAnswers({kNoModule, kInstalled});
    const auto result = scenario.Run([](RunRecord& record) {
        TreeWithoutThisKernel();
        EXPECT_TRUE(InstallKernelModule(kName, kVersion));
        EXPECT_TRUE(Built());
        // The whole string is compared, so the blank at the end of the build command counts.
        for (const char* command :
             {"make --version", "perl --version", "/usr/sbin/dkms build -m blkshot26 -v 0.10.1 "}) {
            EXPECT_EQ(std::count(record.commands.begin(), record.commands.end(), command), 1)
                << command;
        }
        EXPECT_TRUE(record.Logged("Skip binary blkshot for " + std::string(kOtherKernel)));
        EXPECT_TRUE(record.Logged("exited with status 0.")) << record.log.Text();
        // The build's output reaches the log as it comes.
        EXPECT_TRUE(Holds(record.log.Text(), "make oldconfig\nmake dep\n")) << record.log.Text();
        // The compiler's test leaves nothing behind.
        EXPECT_EQ(system("ls -d /tmp/mvsetup.* 2>/dev/null"), 512);
    });
    EXPECT_EQ(scenario.DkmsSteps(), (Steps{"install", "build", "install"}));
    EXPECT_EQ(scenario.FakeCalls(module_test::kDkms)[1], DkmsCall("build"));
    EXPECT_TRUE(Holds(result.out, "Compiling Kernel Module\n")) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(Arguments(scenario.FakeCalls(module_test::kDepmod)), (Calls{{"-a"}}));
    EXPECT_EQ(Arguments(scenario.FakeCalls(module_test::kModprobe)), (Calls{{"-n", "blkshot26"}}));
}

// The module is missing as in the unattended build, but LV_MANUAL keeps the installer from
// building it.
TEST_F(KernelModuleTest, WhereBuildsAreManualTheAnswerIsSkip) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleScenario scenario;
    scenario.SetDistribution("LV_MANUAL");
    scenario.SetInstallAnswers({kNoModule});
    const auto result = scenario.Run([](RunRecord&) {
        TreeWithoutThisKernel();
        EXPECT_FALSE(InstallKernelModule(kName, kVersion));
        EXPECT_FALSE(Built());
    });
    // Skipping tries the install once more, then gives up; the installation's status line
    // stays without its "Done".
    EXPECT_EQ(scenario.DkmsSteps(), (Steps{"install", "install"}));
    // Other lines may come before the status line, so just the end of the output is compared. The
    // output must be at least as long as this text: the subtraction is unsigned, and a shorter
    // output would make substr throw.
    const std::string installing = "Please wait while installing kernel module...";
    EXPECT_EQ(result.out.substr(result.out.size() - installing.size()), installing) << result.out;
    EXPECT_EQ(result.err,
              std::string(ConsoleMessage(KernelModuleMessage::kInstallationFailed)) + "\n");
    EXPECT_EQ(scenario.FakeCalls(module_test::kModprobe), Calls{});
}

// The log words an exit and a death by signal differently. In both cases the installer stops
// without a second install, and standard error holds the build message alone, not the general one
// about a failed installation.
TEST_F(KernelModuleTest, AFailedBuildShowsWhereItsLogIs) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const struct {
        const char* name;
        // Shell code that the fake dkms runs for its build. In the second row $$ is the shell's
        // own process id, so the fake kills itself and the installer sees signal 9 instead of an
        // exit status.
        std::string build;
        std::string logged;
    } kCases[] = {
        {"exit 2", "echo 'make: *** [all] Error 2'; exit 2", "exited with status 2."},
        {"killed", "echo 'make oldconfig'; kill -KILL $$", "received signal 9."},
    };
    for (const auto& c : kCases) {
        ModuleScenario scenario;
        scenario.SetInstallAnswers({kNoModule});
        scenario.SetBuildBody(c.build);
        const auto result = scenario.Run([&](RunRecord& record) {
            TreeWithoutThisKernel();
            EXPECT_FALSE(InstallKernelModule(kName, kVersion)) << c.name;
            EXPECT_TRUE(record.Logged(c.logged)) << c.name << "\n" << record.log.Text();
            // The line end is cut off, because the log is searched for the message without it.
            EXPECT_TRUE(record.Logged(BuildFailure().substr(0, BuildFailure().size() - 1)))
                << c.name;
        });
        EXPECT_EQ(scenario.DkmsSteps(), (Steps{"install", "build"})) << c.name;
        EXPECT_EQ(result.err, BuildFailure()) << c.name;
    }
}

TEST_F(KernelModuleTest, AMissingTreeLoadsTheTarballFirst) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const Calls tarball = {{module_test::kDkms, "ldtarball", "--force", "--archive",
                            "/usr/lib/Veltran/kernel_modules/blkshot26-0.10.1-all.tar.gz"}};
    {
        ModuleScenario scenario;
        // No tree is created beforehand, and that is what makes the installer load the tarball.
        // The fake then makes the running kernel's directory, so the install goes ahead without a
        // build.
        scenario.SetTarballBody("mkdir -p " + TreeDirectory() + kRelease + "; exit 0");
        scenario.Run([](RunRecord& record) {
            EXPECT_TRUE(BuildModuleWithDkms(kName, kVersion));
            EXPECT_EQ(record.commands.at(0),
                      "/usr/sbin/dkms ldtarball --force --archive "
                      "/usr/lib/Veltran/kernel_modules/blkshot26-0.10.1-all.tar.gz 2>&1");
        });
        EXPECT_EQ(scenario.DkmsSteps(), (Steps{"ldtarball", "install"}));
        EXPECT_EQ(Calls{scenario.FakeCalls(module_test::kDkms)[0]}, tarball);
    }
    {
        // A tarball that dkms refuses leaves the build.
        ModuleScenario scenario;
        scenario.SetTarballBody("echo 'Error! No tarball'; exit 1");
        // The install is still tried after the refusal. Its status 6 leads to the build, and the
        // second install succeeds, so a refused tarball does not fail the whole.
        scenario.SetInstallAnswers({kNoModule, kInstalled});
        scenario.Run([](RunRecord& record) {
            // This serves the compiler check. The dkms tree itself stays missing, so that the
            // tarball is asked for.
            MakeDirs(std::string("/lib/modules/") + kRelease + "/build/include");
            EXPECT_TRUE(BuildModuleWithDkms(kName, kVersion));
            EXPECT_TRUE(record.Logged("Cannot load tarball " + std::string(kRelease) +
                                      ", blkshot26, 0.10.1"))
                << record.log.Text();
        });
        EXPECT_EQ(scenario.DkmsSteps(), (Steps{"ldtarball", "install", "build", "install"}));
    }
}

// Here the tree exists, so the tarball is not loaded at the start; the answer about dkms.conf,
// with status 2, causes it. The second install fails too, and the installer stops there with the
// general message.
TEST_F(KernelModuleTest, MissingSourcesReloadTheTarballOnce) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleScenario scenario;
    scenario.SetInstallAnswers({{"Error! Could not locate dkms.conf file.", 2}});
    const auto result = scenario.Run([](RunRecord&) {
        MakeDirs(TreeDirectory() + kRelease);
        EXPECT_FALSE(BuildModuleWithDkms(kName, kVersion));
    });
    EXPECT_EQ(scenario.DkmsSteps(), (Steps{"install", "ldtarball", "install"}));
    EXPECT_EQ(result.err,
              std::string(ConsoleMessage(KernelModuleMessage::kInstallationFailed)) + "\n");
}

// LV_VIRTUOZZO without LV_VIRTUOZZO_LINUX means success without a single dkms call, and the status
// bit is set all the same. With both flags the normal install runs.
TEST_F(KernelModuleTest, AVirtuozzoHostNeedsNoModule) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const struct {
        const char* name;
        const char* flags;
        Steps steps;
    } kCases[] = {
        {"Virtuozzo", "LV_DEFAULT | LV_VIRTUOZZO | LV_BROKEN_AUTOINSTALL", {}},
        {"Virtuozzo Linux", "LV_VIRTUOZZO | LV_VIRTUOZZO_LINUX", {"install"}},
    };
    for (const auto& c : kCases) {
        ModuleScenario scenario;
        scenario.SetDistribution(c.flags);
        scenario.Run([](RunRecord&) {
            MakeDirs(TreeDirectory() + kRelease);
            EXPECT_TRUE(InstallKernelModule(kName, kVersion));
            EXPECT_TRUE(Built());
        });
        EXPECT_EQ(scenario.DkmsSteps(), c.steps) << c.name;
    }
}

TEST_F(KernelModuleTest, ABrokenAutoinstallerIsTurnedOffAfterTheInstall) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    for (const bool broken : {true, false}) {
        ModuleScenario scenario;
        if (broken) scenario.SetDistribution("LV_BROKEN_AUTOINSTALL");
        scenario.Run([&](RunRecord& record) {
            MakeDirs(TreeDirectory() + kRelease);
            EXPECT_TRUE(BuildModuleWithDkms(kName, kVersion));
            // Comparing with the flag checks both ways: the line has to be in the log when the
            // flag is set and absent when it is not.
            EXPECT_EQ(record.Logged("Disabling dkms_autoinstall"), broken);
            EXPECT_EQ(record.Logged("Launched '/sbin/chkconfig dkms_autoinstaller off >/dev/null "
                                    "2>&1', exit status 0"),
                      broken);
        });
        const Calls expected = broken ? Calls{{"dkms_autoinstaller", "off"}} : Calls{};
        EXPECT_EQ(Arguments(scenario.FakeCalls(module_test::kChkconfig)), expected);
    }
}

// A prebuilt module of the same RHEL 7 base as the running kernel, and a weak-modules that
// accepts it.
void AddWeakModules(ModuleScenario& scenario) {
    // The script reads its standard input to the end before it prints, so a caller that writes a
    // list of modules to it does not meet a closed pipe.
    scenario.root().AddFake(module_test::kWeakModules,
                            std::string("cat >/dev/null; echo 'blkshot26.ko is compatible with "
                                        "kernel ") +
                                kRelease + "'");
}
// The path below the tree is kernel release, architecture, module. A plain word is enough as the
// file's content, because weak-modules and modprobe are fakes here and nothing loads it.
void PrebuiltForSameBase() {
    module_test::WriteFileAt(
        TreeDirectory() + "3.10.0-862.11.6.el7.x86_64/x86_64/module/blkshot26.ko", "module");
}

// Weak modules let a kernel use a module built for another kernel of the same base. They are the
// fallback after a failed build, and without the script that failure stands. With the force option
// they come first and dkms is not called.
TEST_F(KernelModuleTest, WeakModulesTakeOverWhereDkmsFails) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const struct {
        const char* name;
        bool force;
        bool script;
        bool installed;
        Steps steps;
    } kCases[] = {
        {"a failed build", false, true, true, {"install", "build"}},
        {"a failed build without the script", false, false, false, {"install", "build"}},
        {"forced", true, true, true, {}},
    };
    for (const auto& c : kCases) {
        ModuleScenario scenario;
        scenario.SetInstallAnswers({kNoModule});
        scenario.SetBuildBody("exit 2");
        if (c.script) AddWeakModules(scenario);
        // The option is shared by the whole process, so it is set before the run and put back to 0
        // after it. A value left at 1 would force later scenarios down this path too.
        Options::forceWeakBlkshot = c.force ? 1 : 0;
        scenario.Run([&](RunRecord& record) {
            TreeWithoutThisKernel();
            PrebuiltForSameBase();
            EXPECT_EQ(InstallKernelModule(kName, kVersion), c.installed) << c.name;
            EXPECT_EQ(Built(), c.installed) << c.name;
            EXPECT_EQ(record.Logged("Force weak modules specified - use binary blkshot"), c.force)
                << c.name;
        });
        Options::forceWeakBlkshot = 0;
        EXPECT_EQ(scenario.DkmsSteps(), c.steps) << c.name;
        EXPECT_EQ(scenario.FakeCalls(module_test::kWeakModules).size(), c.script ? 1u : 0u)
            << c.name;
        EXPECT_EQ(scenario.FakeCalls(module_test::kModprobe).size(), c.installed ? 1u : 0u)
            << c.name;
    }
}

// One outcome gives true: modprobe was started and exited with 0. Another status, or a modprobe
// that cannot be found, counts as a module that is not there.
TEST_F(KernelModuleTest, OnlyAModprobeThatRanAndSucceededKnowsTheModule) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const struct {
        const char* name;
        const char* module;
        std::string modprobe;  // its body; empty: no modprobe on the PATH
        bool known;
        Calls calls;
    } kCases[] = {
        {"exit 0", "blkshot26", "exit 0", true, {{"-n", "blkshot26"}}},
        {"the other name", "blkshot", "exit 0", true, {{"-n", "blkshot"}}},
        {"exit 1", "blkshot26", "exit 1", false, {{"-n", "blkshot26"}}},
        {"exit 2", "blkshot26", "exit 2", false, {{"-n", "blkshot26"}}},
        {"no modprobe", "blkshot26", "", false, {}},
    };
    for (const auto& c : kCases) {
        ModuleScenario scenario;
        test_support::TempDir bin;
        if (!c.modprobe.empty()) scenario.root().AddFake(module_test::kModprobe, c.modprobe);
        scenario.Run([&](RunRecord&) {
            // The folder is empty, so a search of the PATH finds no modprobe. The row's empty call
            // list confirms that the fake was not reached.
            if (c.modprobe.empty()) setenv("PATH", bin.path().c_str(), 1);
            EXPECT_EQ(IsModuleAvailableToModprobe(c.module), c.known) << c.name;
        });
        EXPECT_EQ(Arguments(scenario.FakeCalls(module_test::kModprobe)), c.calls) << c.name;
    }
}

// The version comes from the module package: whatever it holds reaches dkms as one argument.
TEST_F(KernelModuleTest, AVersionIsOneWordOfTheDkmsCommands) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleScenario scenario;
    // Unquoted, the blank would split this into two words, and a shell that expanded $(echo>proof)
    // would leave a file named proof in the current folder.
    const std::string version = "0.10.1 $(echo>proof)";
    scenario.SetInstallAnswers({kAlreadyInstalled, kInstalled});
    scenario.Run([&](RunRecord&) {
        // The run moves to the folder where the last check looks for proof.
        ASSERT_EQ(chdir(scenario.Shared("").c_str()), 0);
        MakeDirs("/var/lib/dkms/blkshot26/" + version + "/" + kRelease);
        EXPECT_TRUE(BuildModuleWithDkms(kName, version.c_str()));
    });
    const Calls calls = scenario.FakeCalls(module_test::kDkms);
    ASSERT_EQ(calls.size(), 3u);
    // Counted from 0, word 5 of {dkms, install, -m, blkshot26, -v, version} is the version. The
    // uninstall between the two installs has to keep the same order of words.
    for (const auto& call : calls) EXPECT_EQ(call.at(5), version);
    EXPECT_EQ(access(scenario.Shared("proof").c_str(), F_OK), -1);
}

}  // namespace
