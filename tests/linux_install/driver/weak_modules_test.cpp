// The weak-modules fallback: kernel bases, and the fallback in a throw-away root with a dkms
// tree of prebuilt modules and a fake "/sbin/weak-modules".
#include "linux_install/driver/weak_modules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux_install/driver/install_status.h"
#include "linux_install/driver/services/kernel_info_detail.h"
#include "tests/linux_install/driver/module_scenario.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"

namespace {

using module_test::Calls;
using module_test::ModuleScenario;
using module_test::RunRecord;
using module_test::TreeDirectory;

// Checks which prebuilt modules the fallback hands to weak-modules and when it counts them as
// installed. The table test covers the two functions that judge a kernel release; the fixture's
// tests run InstallModuleViaWeakModules in a scenario. The fake script is added before the
// scenario runs, while the running kernel's release and the dkms tree are set up inside it, ahead
// of the fallback. The script's recorded calls and input are read after the run.
TEST(WeakModulesTest, TheBaseEndsAtTheFirstDotAfterTheDash) {
    // "3.10.0-514.21.2.el7.x86_64" is cut at the dot after 514. Without a dot after the dash the
    // base is empty, as for "3.10.0-514" and "6.1.0-18-amd64".
    const struct {
        const char* release;
        const char* base;
        // Not the same as having a base: the el8 release has the base "4.18.0-80" and is still
        // false.
        bool rhel;
    } kCases[] = {
        {"3.10.0-514.21.2.el7.x86_64", "3.10.0-514", true},
        {"3.10.0-693.el7.x86_64", "3.10.0-693", true},
        {"2.6.32-754.el6.x86_64", "2.6.32-754", true},
        {"2.6.18-164.el5", "2.6.18-164", true},
        {"2.6.18-164.el5xen", "2.6.18-164", true},
        {"4.18.0-80.el8.x86_64", "4.18.0-80", false},
        {"6.1.0-18-amd64", "", false},
        {"3.10.0", "", false},
        {"3.10.0-514", "", false},
        {"-1.el7.", "-1", true},
        {".", "", false},
        {"..", "", false},
        {"", "", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ExtractKernelBaseVersion(c.release), c.base) << c.release;
        EXPECT_EQ(IsRhelKernel(c.release), c.rhel) << c.release;
    }
}

// This release and the next differ after the build number but share the base "3.10.0-514", so a
// module built for one is a candidate for the other.
constexpr char kRunning[] = "3.10.0-514.26.2.el7.x86_64";
constexpr char kPrebuilt[] = "3.10.0-514.21.1.el7.x86_64";

// A module prebuilt in the dkms tree for `kernel`, for this machine.
void Prebuilt(const std::string& kernel) {
    module_test::WriteFileAt(TreeDirectory() + kernel + "/x86_64/module/blkshot26.ko", "module");
}

class WeakModulesFallbackTest : public testing::Test {
protected:
    // `input_` is made from `scenario_`, so it must stay declared after it. The file lies in the
    // shared folder, where the tests read it after the run.
    WeakModulesFallbackTest() : input_(scenario_.Shared("input")) {}

    // weak-modules records its input and whether the weak-updates folder of `running` was
    // there, and answers `answer`.
    void AddWeakModules(const std::string& running, const std::string& answer) {
        // The script first appends its standard input to the file, then "made" if the folder
        // exists, and prints the answer in either case. `answer` stands between single quotes in
        // the shell text, so it must not contain one.
        scenario_.root().AddFake(module_test::kWeakModules,
                                 "cat >> '" + input_ + "'; [ -d /lib/modules/" + running +
                                     "/weak-updates ] && echo made >> '" + input_ + "'; echo '" +
                                     answer + "'");
    }

    test_support::FakeDriverScope driver_;
    ModuleScenario scenario_;
    std::string input_;
};

TEST_F(WeakModulesFallbackTest, AModuleOfTheSameBaseIsRegistered) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // The answer has to name the running kernel; with another kernel's name the fallback returns
    // false.
    AddWeakModules(kRunning, "blkshot26.ko is compatible with kernel " + std::string(kRunning));
    const auto result = scenario_.Run([](RunRecord& record) {
        Driver::detail::SetKernelReleaseForTesting(kRunning);
        Prebuilt(kPrebuilt);
        // Has the base "3.10.0-693", so the single command expected below must pass it over.
        Prebuilt("3.10.0-693.el7.x86_64");
        EXPECT_TRUE(InstallModuleViaWeakModules(module_test::kName, module_test::kVersion));
        EXPECT_NE(InstallStatus & InstallStatusBit::kSnapshotModuleBuilt, 0u);
        EXPECT_EQ(record.commands,
                  std::vector<std::string>{"ls " + TreeDirectory() + kPrebuilt +
                                           "/x86_64/module/*.ko | /sbin/weak-modules  "
                                           "--add-modules --verbose 2>&1"});
        EXPECT_TRUE(record.Logged("Successfully installed kernel modules via Weak-Modules."));
    });
    EXPECT_EQ(scenario_.FakeCalls(module_test::kWeakModules),
              (Calls{{module_test::kWeakModules, "--add-modules", "--verbose"}}));
    // The path is the line that ls sent through the pipe; "made" shows that the weak-updates
    // folder was there when weak-modules ran.
    EXPECT_EQ(test_support::ReadFileOrDie(input_),
              TreeDirectory() + kPrebuilt + "/x86_64/module/blkshot26.ko\nmade\n");
    EXPECT_EQ(result.err,
              "Installing Kernel Modules via Weak-Modules\nThe kernel modules have been "
              "successfully installed via the weak-modules script.\n");
    // The tree exists, so no tarball had to be loaded.
    EXPECT_EQ(scenario_.DkmsSteps(), std::vector<std::string>{});
}

TEST_F(WeakModulesFallbackTest, OnlyRhelKernelsOfTheSameBaseAreTried) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // Each row fails for a reason of its own: the base 693 against 514; an el8 kernel, though the
    // bases match; an empty base, though the names are identical; and no x86_64 module at all.
    const struct {
        const char* name;
        const char* running;
        std::vector<std::string> prebuilt;
    } kCases[] = {
        {"another base", "3.10.0-693.el7.x86_64", {kPrebuilt, "3.10.0-514.el7.x86_64"}},
        {"not RHEL 5 to 7", "4.18.0-80.el8.x86_64", {"4.18.0-80.11.2.el8.x86_64"}},
        {"a plain release", "3.10.0-514", {"3.10.0-514"}},
        {"no module for this machine", kRunning, {}},
    };
    for (const auto& c : kCases) {
        // The script would accept the module in each row, so a refusal can only come from the
        // choice before it.
        AddWeakModules(c.running,
                       "blkshot26.ko is compatible with kernel " + std::string(c.running));
        const auto result = scenario_.Run([&](RunRecord&) {
            Driver::detail::SetKernelReleaseForTesting(c.running);
            for (const std::string& kernel : c.prebuilt) Prebuilt(kernel);
            // Built for another machine only.
            module_test::MakeDirs(TreeDirectory() + "3.10.0-514.2.2.el7.i686/i686/module");
            EXPECT_FALSE(InstallModuleViaWeakModules(module_test::kName, module_test::kVersion))
                << c.name;
            EXPECT_EQ(InstallStatus & InstallStatusBit::kSnapshotModuleBuilt, 0u) << c.name;
        });
        EXPECT_EQ(scenario_.FakeCalls(module_test::kWeakModules), Calls{}) << c.name;
        EXPECT_EQ(result.err, "Installing Kernel Modules via Weak-Modules\n") << c.name;
    }
}

TEST_F(WeakModulesFallbackTest, AnIncompatibleModuleIsNotTaken) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // Names the module's own kernel, 514.21.1, instead of the running 514.26.2.
    AddWeakModules(kRunning, "blkshot26.ko is compatible with kernel 3.10.0-514.21.1.el7.x86_64");
    scenario_.Run([](RunRecord& record) {
        Driver::detail::SetKernelReleaseForTesting(kRunning);
        Prebuilt(kPrebuilt);
        EXPECT_FALSE(InstallModuleViaWeakModules(module_test::kName, module_test::kVersion));
        EXPECT_TRUE(
            record.Logged("Module from kernel 3.10.0-514.21.1.el7.x86_64 is not "
                          "compatible with 3.10.0-514.26.2.el7.x86_64"))
            << record.log.Text();
    });
    // The script did run once: the refusal rests on its answer, not on the choice of the module.
    EXPECT_EQ(scenario_.FakeCalls(module_test::kWeakModules).size(), 1u);
}

TEST_F(WeakModulesFallbackTest, AMissingTreeLoadsTheTarballFirst) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    AddWeakModules(kRunning, "blkshot26.ko is compatible with kernel " + std::string(kRunning));
    scenario_.Run([](RunRecord& record) {
        // Prebuilt is not called here, so there is no tree to open.
        Driver::detail::SetKernelReleaseForTesting(kRunning);
        EXPECT_FALSE(InstallModuleViaWeakModules(module_test::kName, module_test::kVersion));
        EXPECT_TRUE(record.Logged("Cannot open " + TreeDirectory())) << record.log.Text();
    });
    // The fallback tries to load the tarball; the tree is still missing after that step, so it
    // gives up with the log line above.
    EXPECT_EQ(scenario_.DkmsSteps(), std::vector<std::string>{"ldtarball"});
}

// A name in the dkms tree reaches the shell as one word.
TEST_F(WeakModulesFallbackTest, ATreeEntryIsNoCommand) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    // Run by a shell in the shared folder, the entry would make the file "proof" there.
    const std::string entry = "3.10.0-514.1 $(echo>proof).el7.x86_64";
    AddWeakModules(kRunning, "blkshot26.ko is compatible with kernel " + std::string(kRunning));
    scenario_.Run([&](RunRecord& record) {
        // "proof" is a relative name, so the working directory has to be the folder where the last
        // check looks for it.
        ASSERT_EQ(chdir(scenario_.Shared("").c_str()), 0);
        Driver::detail::SetKernelReleaseForTesting(kRunning);
        Prebuilt(entry);
        EXPECT_TRUE(InstallModuleViaWeakModules(module_test::kName, module_test::kVersion))
            << record.log.Text();
    });
    // The path arrives with its blank and its $( ) unchanged.
    EXPECT_EQ(test_support::ReadFileOrDie(input_),
              TreeDirectory() + entry + "/x86_64/module/blkshot26.ko\nmade\n");
    struct stat status;
    EXPECT_NE(stat(scenario_.Shared("proof").c_str(), &status), 0);
}

}  // namespace
