// The build environment checks and the dkms options in a throw-away root: kernel trees under
// "/lib/modules", configurations under "/boot", the real gcc, make and perl, and fakes of them
// where they must fail.
#include "linux_install/driver/kernel_build_checks.h"

#include <glob.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "linux_install/driver/kernel_module_messages.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/engine/console_message.h"
#include "tests/linux_install/driver/module_scenario.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/temp_dir.h"

namespace {

using module_test::Calls;
using module_test::kRelease;
using module_test::MakeDirs;
using module_test::ModuleScenario;
using module_test::RunRecord;
using module_test::WriteFileAt;

const std::string kModules = std::string("/lib/modules/") + kRelease;
constexpr char kSlesFlags[] =
    "LV_KERNEL_SRC_IN_SOURCE | LV_CONFIG_FROM_BOOT | LV_DKMS_NO_CLEAN_KERNEL";
// A folder for fakes that comes first on the PATH the tests set.
constexpr char kFakeBin[] = "/usr/local/bin";

// Fills the "%s" of the program's own message, so the tests follow its wording. The message must
// contain a "%s": without one, replace would throw on the position find returns.
std::string KernelSourcesMissing(const std::string& directory) {
    std::string text = ConsoleMessage(KernelModuleMessage::kKernelSourcesMissing);
    return text.replace(text.find("%s"), 2, directory);
}

// The test directories of gcc left in /tmp.
std::vector<std::string> GccTestDirectories() {
    glob_t found{};
    std::vector<std::string> paths;
    // A pattern that matches nothing makes glob return an error code, and the list stays empty.
    // `found` starts zeroed, so globfree may run in either case.
    if (glob("/tmp/mvsetup.*", 0, nullptr, &found) == 0)
        paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    return paths;
}

bool IsLink(const std::string& path, const std::string& target) {
    char buffer[4096];
    // readlink doesn't end the buffer with a null, so the string is built from the length. It
    // returns -1 for a missing path or one that isn't a link, and that counts as no match. The
    // comparison is with the link's text and doesn't resolve it.
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    return length > 0 && std::string(buffer, static_cast<size_t>(length)) == target;
}

class KernelBuildChecksTest : public testing::Test {
protected:
    test_support::FakeDriverScope driver_;
};

// Each flag adds its own part, in the order configuration, no clean kernel, source folder, and
// each part ends with a space. A missing configuration only leaves its option out, but a missing
// Module.symvers or source folder makes the call return false with a message. The parts collected
// before that stay in the string.
TEST_F(KernelBuildChecksTest, DkmsOptionsFollowTheDistribution) {
    // The files are made at absolute paths such as "/boot" and "/lib/modules", so the test may run
    // only where the root can be thrown away.
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const std::string config = "/boot/config-" + std::string(kRelease);
    const std::string symvers = kModules + "/build/Module.symvers";
    const std::string source = kModules + "/source/";
    const std::string all =
        "--config " + config + " --no-clean-kernel --kernelsourcedir " + source + " ";
    const struct {
        const char* name;
        const char* flags;
        // Paths to create before the call: one that ends in "/" becomes a folder, any other a
        // file. The last entry also tells below whether a link is expected.
        std::vector<std::string> files;
        bool built;
        std::string options;
        // What the call prints to the error stream, compared after the run.
        std::string shown;
    } kCases[] = {
        {"SUSE with its configuration in /boot",
         kSlesFlags,
         {config, symvers, source},
         true,
         all,
         ""},
        {"the general configuration",
         kSlesFlags,
         {"/boot/vmlinuz.config", symvers, source},
         true,
         "--config /boot/vmlinuz.config --no-clean-kernel --kernelsourcedir " + source + " ",
         ""},
        {"no configuration",
         kSlesFlags,
         {symvers, source},
         true,
         "--no-clean-kernel --kernelsourcedir " + source + " ",
         ""},
        {"a Module.symvers in the sources already",
         kSlesFlags,
         {config, symvers, source + "Module.symvers"},
         true,
         all,
         ""},
        {"no Module.symvers in the build tree",
         kSlesFlags,
         {config, source},
         false,
         "--config " + config + " --no-clean-kernel ",
         "File '" + symvers +
             "' does not exist. Ensure that the kernel-syms package is correctly "
             "installed for the running kernel.\n"},
        {"no sources",
         kSlesFlags,
         {config, symvers},
         false,
         "--config " + config + " --no-clean-kernel ",
         KernelSourcesMissing(source) + "\n"},
        {"no clean kernel only",
         "LV_DKMS_NO_CLEAN_KERNEL",
         {config, symvers, source},
         true,
         "--no-clean-kernel ",
         ""},
        {"configuration only",
         "LV_CONFIG_FROM_BOOT",
         {config},
         true,
         "--config " + config + " ",
         ""},
        {"no flags", "LV_DEFAULT", {config, symvers, source}, true, "", ""},
    };
    for (const auto& c : kCases) {
        // A new scenario for each case, so files of one kernel tree don't decide the next case.
        ModuleScenario scenario;
        scenario.SetDistribution(c.flags);
        const auto result = scenario.Run([&](RunRecord&) {
            for (const std::string& file : c.files) {
                if (file.back() == '/')
                    MakeDirs(file);
                else
                    WriteFileAt(file, "");
            }
            std::string options;
            EXPECT_EQ(BuildDkmsOptions(options), c.built) << c.name;
            EXPECT_EQ(options, c.options) << c.name;
            // A link is expected only if the call succeeded, the flag asks for the source folder,
            // and that folder was created without a Module.symvers of its own. When the file is
            // there already, it is the last entry instead of the folder, and no link is looked
            // for.
            const bool linked =
                c.built &&
                std::string(c.flags).find("LV_KERNEL_SRC_IN_SOURCE") != std::string::npos &&
                c.files.back() == source;
            if (linked) {
                EXPECT_TRUE(IsLink(source + "Module.symvers", symvers)) << c.name;
            }
        });
        EXPECT_EQ(result.err, c.shown) << c.name;
    }
}

// CheckGccBuild returns the problem's text, or an empty string if the compiler works or the check
// is skipped. A missing build tree is reported before gcc is tried.
TEST_F(KernelBuildChecksTest, TheCompilerMustBuildATestObject) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    const std::string build = kModules + "/build";
    const struct {
        const char* name;
        bool build_tree;
        const char* gcc;  // a fake's body; null: the real gcc; "" none on the PATH
        bool skip;
        std::string problem;  // "<log>" stands for the path of the test's log
        // Whether a gcc command was issued, not whether it worked: with no gcc on the PATH the
        // command is still tried, and its failure is what reports the missing compiler.
        bool gcc_run;
    } kCases[] = {
        {"the real gcc", true, nullptr, false, "", true},
        {"no build tree", false, nullptr, false, KernelSourcesMissing(build), false},
        {"no gcc", true, "", false,
         "GCC is not installed on the system. Please install it manually.", true},
        {"gcc fails", true, "echo 'test.c:1: error'; exit 1", false,
         "Failed to compile the test module. See <log>.", true},
        {"skipped", false, "exit 1", true, "", false},
    };
    for (const auto& c : kCases) {
        ModuleScenario scenario;
        // Serves as the whole PATH in the "no gcc" case, so no program can be found there.
        test_support::TempDir empty;
        // Only a real body becomes a fake. Null keeps the machine's gcc, and an empty body needs
        // the bare PATH instead. The fake of the skipped case fails on purpose, so running it
        // would show.
        if (c.gcc != nullptr && *c.gcc != '\0')
            scenario.root().AddFake("/usr/local/bin/gcc", c.gcc);
        Options::skipPrereqCheck = c.skip ? 1 : 0;
        scenario.Run([&](RunRecord& record) {
            if (c.build_tree) MakeDirs(build + "/include");
            // For a fake, its folder stands first and hides the real gcc, while "/usr/bin" and
            // "/bin" still supply the other tools.
            const std::string path = c.gcc == nullptr ? "/usr/bin:/bin"
                                     : *c.gcc == '\0' ? empty.path()
                                                      : std::string(kFakeBin) + ":/usr/bin:/bin";
            setenv("PATH", path.c_str(), 1);
            const std::string problem = CheckGccBuild();
            const std::vector<std::string> left = GccTestDirectories();
            if (c.problem.find("<log>") != std::string::npos) {
                // The directory stays for the user, with the compiler's log.
                ASSERT_EQ(left.size(), 1u) << c.name;
                const std::string log = left[0] + "/test.log";
                EXPECT_EQ(problem, "Failed to compile the test module. See " + log + ".") << c.name;
                EXPECT_EQ(test_support::ReadFileOrDie(left[0] + "/test.c"),
                          "int test_fun(void){};\n");
                // The log begins with the command line itself, and the compiler's output follows.
                // That is why the command appends with ">>": a plain ">" would wipe out the line
                // written before it.
                EXPECT_EQ(test_support::ReadFileOrDie(log),
                          "gcc -c -I" + build + "/include -DMODULE -D__KERNEL__ " + left[0] +
                              "/test.c -o " + left[0] + "/test.o >>" + log +
                              " 2>&1\ntest.c:1: error\n");
            } else {
                EXPECT_EQ(problem, c.problem) << c.name;
                // Only a run without a problem promises that the test directory is gone. For a
                // missing build tree or gcc, what is left isn't checked.
                if (c.problem.empty()) {
                    EXPECT_EQ(left, std::vector<std::string>{}) << c.name;
                }
            }
            bool ran = false;
            for (const std::string& command : record.commands)
                ran = ran || command.rfind("gcc ", 0) == 0;
            // rfind with position 0 matches only at the beginning, so a command that merely
            // mentions gcc later on doesn't count.
            EXPECT_EQ(ran, c.gcc_run) << c.name;
        });
        // The option is a static that outlives the case. If it stayed set, later checks would be
        // skipped as well.
        Options::skipPrereqCheck = 0;
    }
}

// A package counts as installed if its program exits with 0 for "--version". The fake make exits
// with 2 and is reported as missing although it can be run, while the real perl passes and gives
// an empty text.
TEST_F(KernelBuildChecksTest, MakeAndPerlMustAnswerTheirVersion) {
    SKIP_WITHOUT_THROWAWAY_ROOT();
    ModuleScenario scenario;
    scenario.root().AddFake("/usr/local/bin/make", "echo 'make: broken'; exit 2");
    const auto result = scenario.Run([](RunRecord& record) {
        setenv("PATH", (std::string(kFakeBin) + ":/usr/bin:/bin").c_str(), 1);
        const std::string problem = "Package 'make' is not installed. Please install it manually.";
        EXPECT_EQ(CheckRequiredPackage("make"), problem);
        // The problem is both returned to the caller and written to the log.
        EXPECT_TRUE(record.Logged(problem));
        EXPECT_EQ(CheckRequiredPackage("perl"), "");
        // One command for each check, in the order of the calls, so the failure of make doesn't
        // keep perl from being asked.
        EXPECT_EQ(record.commands, (std::vector<std::string>{"make --version", "perl --version"}));
    });
    // Their own output never reaches the screen.
    EXPECT_EQ(result.out,
              "Please wait while checking whether all the required packages are installed.Done\n"
              "Please wait while checking whether all the required packages are installed.Done\n");
    // Shows that the fake ahead on the PATH was the make that ran, and that it got "--version" as
    // its only argument.
    EXPECT_EQ(scenario.FakeCalls("/usr/local/bin/make"),
              (Calls{{"/usr/local/bin/make", "--version"}}));
}

}  // namespace
