/*
 * Examines the running system for conditions known to cause trouble. check_kernel_version stops
 * the run with a FatalError on a kernel that is too old, while CheckPrerequisites only gathers
 * findings into one text and leaves showing it to the caller. The findings come from the kernel
 * release string, "/proc/partitions" compared with "/dev", and the kernel's module directory. A
 * source that cannot be read adds nothing to the report.
 */
#include "linux_install/driver/prerequisites.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

#include "core/linex/popen.h"
#include "linux_install/driver/distro_rules.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/format_text.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/system_paths.h"

namespace {

constexpr uint32_t kMsgKernelTooOld = 4415;
constexpr uint32_t kMsgLvmOnKernel24 = 4417;
// The distributor's reports on known kernel defects, one message each.
constexpr uint32_t kMsgBug846023 = 4418;
constexpr uint32_t kMsgBug539328 = 4419;
constexpr uint32_t kMsgBug462150 = 4461;
constexpr uint32_t kMsgBug1463241 = 4462;

// Each part of the version has its own byte (2, 4 and 0x12, which is 18), so a plain integer
// comparison orders versions.
constexpr int32_t kOldestSupportedKernel = 0x20412;  // 2.4.18
constexpr unsigned kLvmMajor = 58;
constexpr int kPartitionsLine = 512;

const char kConflictHeading[] =
    "The following devices from '/proc/partitions' conflict with the same devices from '/dev':";
const char kMissingHeading[] =
    "The following devices from '/proc/partitions' are missing from '/dev' and will be created "
    "automatically:";

bool StartsWith(const std::string& text, const char* prefix) {
    // A text shorter than the prefix compares unequal, so it needs no length check.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool HasLvmVolumes() {
    FILE* partitions = fopen(SystemPath("/proc/partitions").c_str(), "re");
    if (partitions == nullptr) return false;
    bool found = false;
    char line[kPartitionsLine];
    while (!found && fgets(line, sizeof line, partitions) != nullptr) {
        unsigned major = 0;
        // Title and blank lines do not start with a number, so sscanf does not return 1 for them
        // and the loop moves on.
        found = sscanf(line, "%u", &major) == 1 && major == kLvmMajor;
    }
    fclose(partitions);
    return found;
}

// The SCSI disks of the kernel's partition table whose node in "/dev" is missing or has
// another device number.
std::string CheckDeviceNodes() {
    FILE* partitions = fopen(SystemPath("/proc/partitions").c_str(), "re");
    if (partitions == nullptr) return std::string();
    char line[kPartitionsLine];
    // The title line and the blank line below it must be consumed first, since the fscanf loop
    // ends at the first text that does not fit its format.
    for (int header = 0; header < 2; ++header) {
        if (fgets(line, sizeof line, partitions) == nullptr) break;
    }
    std::string conflicts;
    std::string missing;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long blocks = 0;
    char name[123];
    // The width 122 leaves room for the null in name[123], and the closing "\n" skips the white
    // space before the next entry.
    while (fscanf(partitions, "%u %u %llu %122s\n", &major, &minor, &blocks, name) == 4) {
        // Partitions pass as well as whole disks: "sda" and "sda1" both start with "sd".
        if (name[0] != 's' || name[1] != 'd') continue;
        const std::string node = std::string("/dev/") + name;
        struct stat status;
        // Any failure of stat counts as missing. For "sda1" with numbers 8 and 1, the line added
        // is "sda1(8,1)".
        if (stat(SystemPath(node).c_str(), &status) != 0) {
            missing += FormatText("%s(%u,%u)\n", name, major, minor);
        } else if (::major(status.st_rdev) != major || ::minor(status.st_rdev) != minor) {
            conflicts += FormatText("%s(%u,%u) -> %s(%u,%u)\n", name, major, minor, node.c_str(),
                                    ::major(status.st_rdev), ::minor(status.st_rdev));
        }
    }
    fclose(partitions);
    std::string text;
    if (!conflicts.empty()) text += std::string(kConflictHeading) + "\n" + conflicts;
    if (!missing.empty()) text += std::string(kMissingHeading) + "\n" + missing;
    return text;
}

// Releases after 12.3 of the distributions that ask for it load UTF-8 names from a module.
std::string CheckUtf8Module(const std::string& release) {
    if (!DistroFlags(LV_UTF8_CHECK)) return std::string();
    static const char kCommand[] = "lsb_release -r";
    NoteCommand(kCommand);
    FILE* output = LinuxEx::POpen(kCommand);
    if (output == nullptr) return std::string();
    int major = 0;
    int minor = 0;
    // "%*s" skips the label without counting it, so "Release: 12.3" gives 2 with major 12 and
    // minor 3.
    const int read = fscanf(output, "%*s %d.%d", &major, &minor);
    LinuxEx::PClose(output);
    // A release without a minor part still counts: "15" reads one number and minor stays 0.
    if (read < 1) return std::string();
    // 12.3 ends the check here, while 12.4 and 13.1 go on to look for the module file.
    if (major < 12 || (major == 12 && minor <= 3)) return std::string();
    const std::string module = "/lib/modules/" + release + "/kernel/fs/nls/nls_utf8.ko";
    if (access(SystemPath(module).c_str(), F_OK) == 0) return std::string();
    return "The utf8 kernel module is missing.";
}

}  // namespace

void check_kernel_version() {
    // 2.4.17 is 0x20411 and is refused; 2.4.18 is equal to the limit and passes.
    if (GetKernelVersionCode() >= kOldestSupportedKernel) return;
    FatalError error;
    error.FormatMessage(kMsgKernelTooOld, GetKernelRelease().c_str());
    throw error;
}

std::string CheckPrerequisites() {
    const std::string release = GetKernelRelease();
    std::string report;
    const auto add = [&report](const std::string& item) { report += "* " + item + "\n"; };

    static const char kRhel6[] = "2.6.32-";
    static const char kRhel5[] = "2.6.18-";
    unsigned build = 0;
    unsigned update = 0;
    // sizeof less 1 is the prefix length without its null, so sscanf starts at the build number:
    // "2.6.32-71.el6" gives 71. Both ends of the range 71 to 278 are included.
    if (StartsWith(release, kRhel6) &&
        sscanf(release.c_str() + sizeof kRhel6 - 1, "%u", &build) == 1 && build >= 71 &&
        build <= 278)
        add(ConsoleMessage(kMsgBug846023));
    if (StartsWith(release, kRhel5)) {
        const int read = sscanf(release.c_str() + sizeof kRhel5 - 1, "%u.%u", &build, &update);
        // The report leaves out 164 and its first update.
        if (read >= 1 && build <= 178 && !(build == 164 && (read < 2 || update <= 1)))
            add(ConsoleMessage(kMsgBug539328));
        // This test is separate from the one above, so build 150 gets both messages and "164.el5"
        // only this one.
        if (read >= 1 && build >= 128 && build <= 164) add(ConsoleMessage(kMsgBug462150));
    }
    if (StartsWith(release, "2.4.") && HasLvmVolumes()) add(ConsoleMessage(kMsgLvmOnKernel24));
    if (StartsWith(release, "3.10.0-514.21.2")) add(ConsoleMessage(kMsgBug1463241));
    const std::string devices = CheckDeviceNodes();
    // The device findings arrive as one block of several lines and share a single "* " mark.
    if (!devices.empty()) add(devices);
    const std::string utf8 = CheckUtf8Module(release);
    if (!utf8.empty()) add(utf8);
    // An empty report means that there is nothing to tell, and ShowPrerequisiteWarnings then shows
    // no notice.
    return report;
}
