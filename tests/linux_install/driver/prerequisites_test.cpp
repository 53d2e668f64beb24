// The checks of the running system over a temporary system root: the kernel release through
// its seam, "/proc/partitions" and the device nodes below the root, a recording lsb_release.
#include "linux_install/driver/prerequisites.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "linux_install/driver/services/kernel_info_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "tests/linux_install/driver/system_root_scope.h"
#include "tests/support/fake_programs.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

// The blank line after the column titles belongs to the layout of the table; tests append their
// device rows directly after it.
const char kPartitionsHeader[] = "major minor  #blocks  name\n\n";

// The expected item for one known defect. Each item ends in its own newline, so a kernel with two
// defects is expected as two of these strings joined.
std::string Report(unsigned id) {
    return "* https://bugs.veltran.example/show_bug.cgi?id=" + std::to_string(id) + "\n";
}

class PrerequisitesTest : public testing::Test {
protected:
    // Removes the forced kernel release, which is set through a function outside the fixture and
    // would otherwise outlast the test. The body of the destructor runs before `machine_` is
    // destroyed.
    ~PrerequisitesTest() override { Driver::detail::SetKernelReleaseForTesting(nullptr); }

    void Release(const char* release) { Driver::detail::SetKernelReleaseForTesting(release); }

    // The temporary system root. Paths given to `Write` are absolute paths of the pretended
    // machine, such as "/proc/partitions", and land below this root.
    test_support::SystemRootScope machine_;
};

TEST_F(PrerequisitesTest, RefusesKernelsBefore2418) {
    struct Case {
        const char* release;
        bool refused;
    };
    // The limit is tested from both sides: 2.4.17 is refused and 2.4.18 accepted. A release with
    // no third number ("2.4"), an empty one and one that does not begin with a number are refused
    // as well, although "linux-2.6.32" contains a version that would pass.
    const Case kCases[] = {
        {"2.4.17", true},          {"2.4.18", false}, {"2.6.32-754.el6.x86_64", false},
        {"6.1.0-18-amd64", false}, {"2.4", true},     {"", true},
        {"linux-2.6.32", true},
    };
    for (const Case& c : kCases) {
        Release(c.release);
        try {
            // A refusal leaves by exception, so the expectation after this call is reached only
            // for an accepted release and those in the handler only for a refused one. Each case
            // thus checks exactly one side.
            check_kernel_version();
            EXPECT_FALSE(c.refused) << c.release;
        } catch (const FatalError& error) {
            EXPECT_TRUE(c.refused) << c.release;
            // The message quotes the release string whole and unparsed, so for the empty release
            // nothing stands between "version " and the full stop.
            EXPECT_STREQ(error.GetDescription(),
                         ("You are running kernel version " + std::string(c.release) +
                          ". Backup Agent supports only Linux kernel version 2.4.18 or later.")
                             .c_str());
        }
    }
}

TEST_F(PrerequisitesTest, NamesTheKnownDefectsOfKernelBuilds) {
    struct Case {
        const char* release;
        std::string report;
    };
    // The neighbours mark the ends of each range. For 2.6.32, builds 71 and 278 are reported while
    // 70 and 279 are not. For 2.6.18, build 128 has both defects, 92 and 178 only 539328, and 194
    // none. Sub-builds count too: 164 and 164.1 lack 539328, but 164.2.1 has it. A release without
    // a build number, "2.6.18-el5", yields nothing. Where both apply, 539328 comes first.
    const Case kCases[] = {
        {"2.6.32-71.el6", Report(846023)},
        {"2.6.32-278.el6", Report(846023)},
        {"2.6.32-279.el6", ""},
        {"2.6.32-70.el6", ""},
        {"2.6.18-164.el5", Report(462150)},
        {"2.6.18-164.1.el5", Report(462150)},
        {"2.6.18-164.2.1.el5", Report(539328) + Report(462150)},
        {"2.6.18-128.el5", Report(539328) + Report(462150)},
        {"2.6.18-92.el5", Report(539328)},
        {"2.6.18-178.el5", Report(539328)},
        {"2.6.18-194.el5", ""},
        {"2.6.18-el5", ""},
        {"3.10.0-514.21.2.el7.x86_64", Report(1463241)},
        {"3.10.0-514.21.1.el7", ""},
        {"6.1.0-18-amd64", ""},
    };
    for (const Case& c : kCases) {
        Release(c.release);
        // The test writes no partition table, so the result is the kernel items alone, and the
        // empty string when there are none.
        EXPECT_EQ(CheckPrerequisites(), c.report) << c.release;
    }
}

TEST_F(PrerequisitesTest, ReportsLvmVolumesOnlyUnderA24Kernel) {
    const std::string kLvm =
        "* Logical volumes (LVM) have been detected on this system, which runs a Linux 2.4 "
        "kernel. Read about Backup Agent on Linux 2.4 kernels with LVM: "
        "https://kb.veltran.example/articles/linux-2.4-lvm\n";
    struct Case {
        const char* release;
        const char* partitions;
        std::string report;
    };
    // The first row is reported. The second differs from it in both major number (580 against 58)
    // and name; the third keeps the row but runs a 2.6 kernel.
    const Case kCases[] = {
        {"2.4.21-4.EL", "major minor  #blocks  name\n\n  58     0     409600 lvma\n", kLvm},
        {"2.4.21-4.EL", "major minor  #blocks  name\n\n 580     0     409600 other\n", ""},
        {"2.6.9-5.EL", "major minor  #blocks  name\n\n  58     0     409600 lvma\n", ""},
    };
    for (const Case& c : kCases) {
        Release(c.release);
        machine_.Write("/proc/partitions", c.partitions);
        EXPECT_EQ(CheckPrerequisites(), c.report) << c.release << " " << c.partitions;
    }
}

TEST_F(PrerequisitesTest, ComparesTheDisksOfThePartitionTableWithTheirNodes) {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    Release("3.10.0-1160.el7.x86_64");
    // Only sda and sdb may show up in the result. The rows dm-0, hda and s get no node either, yet
    // the expected text does not list them as missing.
    machine_.Write("/proc/partitions", std::string(kPartitionsHeader) +
                                           "   8        0   20971520 sda\n"
                                           "   8        1    1048576 sda1\n"
                                           "   8       16   10485760 sdb\n"
                                           " 253        0    8388608 dm-0\n"
                                           "   3        0    1048576 hda\n"
                                           "   2        0       1440 s\n");
    // Writing a file creates "/dev" below the root; `mknod` does not make parent directories.
    machine_.Write("/dev/.keep", "");
    // The node gets minor 16 where the table says 0, which makes the conflict "sda(8,0) ->
    // /dev/sda(8,16)". The node of sda1 below agrees with its row and stays out of the text.
    ASSERT_EQ(mknod(machine_.root().Join("dev/sda").c_str(), S_IFBLK | 0600, makedev(8, 16)), 0);
    ASSERT_EQ(mknod(machine_.root().Join("dev/sda1").c_str(), S_IFBLK | 0600, makedev(8, 1)), 0);
    // Both findings share one item: only the first sentence carries the "* ", and an empty line
    // closes the list.
    EXPECT_EQ(CheckPrerequisites(),
              "* The following devices from '/proc/partitions' conflict with the same devices "
              "from '/dev':\n"
              "sda(8,0) -> /dev/sda(8,16)\n"
              "The following devices from '/proc/partitions' are missing from '/dev' and will be "
              "created automatically:\n"
              "sdb(8,16)\n\n");
}

TEST_F(PrerequisitesTest, WithOnlyMissingNodesTheItemStartsWithThem) {
    Release("3.10.0-1160.el7.x86_64");
    // The third row has no block count and ends the reading of the table: sdd after it is well
    // formed and has no node, but is not expected in the result.
    machine_.Write("/proc/partitions", std::string(kPartitionsHeader) +
                                           "   8        0   20971520 sda\n"
                                           "   8       16   10485760 sdb\n"
                                           "   8       32   bad\n"
                                           "   8       48   10485760 sdd\n");
    EXPECT_EQ(CheckPrerequisites(),
              "* The following devices from '/proc/partitions' are missing from '/dev' and will be "
              "created automatically:\n"
              "sda(8,0)\nsdb(8,16)\n\n");
    // No partition table, no item.
    unlink(machine_.root().Join("proc/partitions").c_str());
    EXPECT_EQ(CheckPrerequisites(), "");
}

TEST_F(PrerequisitesTest, AsksForTheUtf8ModuleFromRelease12Point4OnWhereTheDistributionSays) {
    const test_support::TempDir bin;
    const test_support::FakeProgramFolder fakes(bin.path());
    const test_support::ScopedEnv path("PATH");
    // The folder of fakes goes before the existing path, so the recording lsb_release is found
    // first while the other programs stay reachable.
    path.Set(fakes.PathFirst(getenv("PATH")).c_str());
    // The folder name has to equal the release set in the loop, since the module is looked up for
    // the running kernel.
    const std::string kModule = "/lib/modules/4.4.21-69-default/kernel/fs/nls/nls_utf8.ko";
    const std::string kMissing = "* The utf8 kernel module is missing.\n";
    struct Case {
        const char* flags;
        const char* lsb_release;
        bool module;
        std::string report;
    };
    // Versions compare by major and then minor number: 12.4 and 13.1 need the module, 12.3 does
    // not. "12" without a minor number and the unreadable "n/a" ask for nothing.
    const Case kCases[] = {
        {"LV_UTF8_CHECK", "Release:\t13.1\n", false, kMissing},
        {"LV_UTF8_CHECK", "Release:\t12.4\n", false, kMissing},
        {"LV_UTF8_CHECK", "Release:\t13.1\n", true, ""},
        {"LV_UTF8_CHECK", "Release:\t12.3\n", false, ""},
        {"LV_UTF8_CHECK", "Release:\t12\n", false, ""},
        {"LV_UTF8_CHECK", "Release:\tn/a\n", false, ""},
        {"LV_MANUAL", "Release:\t13.1\n", false, ""},
    };
    for (const Case& c : kCases) {
        // A new root for each case; otherwise the module file written for the third case would
        // still be there for the later ones.
        const test_support::SystemRootScope machine;
        Release("4.4.21-69-default");
        machine.BeDistribution(c.flags);
        if (c.module) machine.Write(kModule, "");
        fakes.Add("lsb_release", std::string("printf '") + c.lsb_release + "'");
        // The recorded calls add up over the cases, so the check below compares with the count
        // before this run.
        const size_t calls = fakes.Calls("lsb_release").size();
        EXPECT_EQ(CheckPrerequisites(), c.report) << c.flags << " " << c.lsb_release;
        const bool asked = std::string(c.flags) == "LV_UTF8_CHECK";
        EXPECT_EQ(fakes.Calls("lsb_release").size(), calls + (asked ? 1 : 0)) << c.flags;
        if (asked) {
            // Read only where a call was expected, as `back()` needs a list that is not empty.
            EXPECT_EQ(fakes.Calls("lsb_release").back()[1], "-r");
        }
    }
}

TEST_F(PrerequisitesTest, UnattendedTheWarningIsPrinted) {
    Release("2.6.32-71.el6");
    testing::internal::CaptureStdout();
    ShowPrerequisiteWarnings();
    // The warning may still sit in the stdio buffer, so it is flushed before the captured text is
    // read.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning\nThe following issues have been detected in the system configuration:\n\n" +
                  Report(846023));

    // Without any issue not even the heading "Warning" may be printed.
    Release("6.1.0-18-amd64");
    testing::internal::CaptureStdout();
    ShowPrerequisiteWarnings();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
