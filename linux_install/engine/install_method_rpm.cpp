#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/linex/shell_quote.h"
#include "core/xml/xml_value.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/command_output.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/rpm_command.h"
#include "linux_install/engine/rpm_database.h"
#include "linux_install/engine/rpm_versions.h"
#include "linux_install/engine/shell_words.h"
#include "linux_install/engine/temp_file.h"

namespace {

constexpr const char* kSource = "linux_install/engine/install_method_rpm";
constexpr size_t kMaxInstallCommand = 4351;
constexpr size_t kMaxRemoveCommand = 255;

// Counted as present where the system's packages are not managed by rpm; each is a prefix of
// the asked capability, so "libc.so.6()(64bit)" is present through "libc.so.6".
const char* const kForeignCapabilities[] = {
    "bash",
    "/bin/sh",
    "cdrecord",
    "cpio",
    "coreutils",
    "findutils",
    "gawk",
    "glibc",
    "grep",
    "gzip",
    "libc.so.6",
    "libdl.so.2",
    "libm.so.6",
    "libncurses.so.5",
    "libpthread.so.0",
    "librt.so.1",
    "libstdc++.so.6",
    "libutil.so.1",
    "mktemp",
    "modutils",
    "rpm",
    "sed",
    "tar",
    "libX",
    "libfontconfig.so.1",
    "postgresql-server",
};

// How rpm is used on this machine, detected once per process.
struct RpmFlags {
    bool foreign_database = false;
    bool esx25 = false;
    bool force_debian = false;
    bool detected = false;
};

RpmFlags& Flags() {
    static RpmFlags flags;
    return flags;
}

void DetectFlags() {
    RpmFlags& flags = Flags();
    if (flags.detected) return;
    flags.foreign_database = RunCommandAndWait("rpm -q sed") != 0;
    const char* distro = GetDistroName();
    flags.esx25 = distro != nullptr && strcmp(distro, "esx25") == 0;
    NoteCommand("rpm 2>&1");
    flags.force_debian = ReadCommandOutput("rpm 2>&1").find("--force-debian") != std::string::npos;
    flags.detected = true;
}

std::string DatabaseOption() {
    if (!Flags().foreign_database) return std::string();
    return "--dbpath " + RpmDbPath(RpmMethodSettings().private_dir);
}

std::string ForceOption() {
    return Flags().force_debian && Flags().foreign_database ? "--force-debian" : "";
}

// A command line that does not fit is refused as a failed rpm command, with the reason as the
// error's text.
[[noreturn]] void ThrowTooLong(const char* what, size_t limit) {
    FILE* output = CreateTempFile();
    fprintf(output, "The rpm command line to %s is longer than %zu characters.\n", what, limit);
    InstallerLog::Error("The rpm command line to %s is longer than %zu characters.", what, limit);
    rewind(output);
    throw TransactionError(output);
}

void RunOrThrow(const std::string& command_line, rpmProgress* progress) {
    FILE* output = CreateTempFile();
    if (RunRpmCommand(output, command_line, progress) != 0) {
        rewind(output);
        throw TransactionError(output);
    }
    fclose(output);
}

struct InstalledRpm {
    std::string epoch;  // "(none)" when the package has none
    std::string version;
    std::string release;
};

// The installed versions of exactly `name` in the database the method works on; false when rpm
// cannot tell. "rpm -qa name=<pattern>" matches the names against a pattern and never reads its
// argument as an option or a package file ("rpm -q" reads a name that ends in ".rpm" as one and
// expands the macros in it), so a name that holds a pattern character cannot be asked about.
bool FindInstalled(const std::string& name, std::vector<InstalledRpm>& found) {
    found.clear();
    if (name.find_first_of("*?[\\") != std::string::npos) return false;
    const std::string command =
        "rpm -qa --queryformat '%{NAME:shescape} %{EPOCH} %{VERSION:shescape} "
        "%{RELEASE:shescape}\\n' " +
        DatabaseOption() + " -- " + LinuxEx::ShellQuote("name=" + name);
    NoteCommand(command);
    int status = -1;
    std::vector<ShellWord> words;
    if (!ReadShellWords(ReadCommandOutput(command, &status), words) || status != 0 ||
        words.size() % 4 != 0)
        return false;
    for (size_t at = 0; at < words.size(); at += 4)
        if (words[at].text == name)
            found.push_back({words[at + 1].text, words[at + 2].text, words[at + 3].text});
    return true;
}

// Whether some installed version of the conflict's package lies in its range.
bool IsConflictInstalled(const PackageConflict& conflict) {
    std::vector<InstalledRpm> installed;
    if (!FindInstalled(conflict.name, installed)) return false;
    for (const InstalledRpm& rpm : installed)
        if (IsInRpmRange(rpm.epoch + ":" + rpm.version + "-" + rpm.release, conflict.flags,
                         conflict.version))
            return true;
    return false;
}

// True when rpm tells that no installed package answers to `label` ("name", "name-version" or
// "name-version-release", as "rpm -e" reads it) among the packages named `name`.
bool IsLabelMissing(const std::string& name, const std::string& label) {
    std::vector<InstalledRpm> installed;
    if (!FindInstalled(name, installed)) return false;
    for (const InstalledRpm& rpm : installed) {
        const std::string with_version = name + "-" + rpm.version;
        if (label == name || label == with_version || label == with_version + "-" + rpm.release)
            return false;
    }
    return true;
}

void EraseConflicts(Package& package) {
    std::vector<PackageConflict> conflicts;
    package.GetConflicts(conflicts);
    for (const PackageConflict& conflict : conflicts) {
        if (!IsConflictInstalled(conflict)) continue;
        std::string command;
        if (!FormatCommand(command, kMaxInstallCommand, "rpm -e %s %s -- %s", ForceOption().c_str(),
                           DatabaseOption().c_str(), LinuxEx::ShellQuote(conflict.name).c_str()))
            ThrowTooLong("erase a conflicting package", kMaxInstallCommand);
        FILE* output = CreateTempFile();
        RunRpmCommand(output, command, nullptr);
        fclose(output);
    }
}

bool IsForeignCapabilityPresent(const std::string& capability) {
    if (capability.find("libpam.so.0") != std::string::npos &&
        (!FindLibraryWithLdd("libpam.so.0", "/bin/login").empty() ||
         access("/lib/libpam.so.0", R_OK) == 0))
        return true;
    for (const char* prefix : kForeignCapabilities)
        if (capability.compare(0, strlen(prefix), prefix) == 0) return true;
    return false;
}

class InstallMethodRPM : public InstallMethod {
public:
    InstallMethodRPM() {
        DetectFlags();
        Init();
    }

    void Install(Package& package, rpmProgress* progress,
                 const bool* skip_dependency_check) override {
        if (!package.IsLocalRpm())
            ThrowInternalError(kSource, __LINE__, "Trying to install non-rpm package");
        EraseConflicts(package);
        const RpmFlags& flags = Flags();
        const bool no_deps =
            flags.foreign_database || (skip_dependency_check != nullptr && *skip_dependency_check);
        std::string command;
        if (!FormatCommand(command, kMaxInstallCommand, "rpm -U %s --force %s %s %s %s -- %s",
                           flags.esx25 ? "" : "--percent", ForceOption().c_str(),
                           no_deps ? "--nodeps" : "", flags.esx25 ? "" : "--nopostun",
                           DatabaseOption().c_str(),
                           LinuxEx::ShellQuote(package.GetFilePath()).c_str()))
            ThrowTooLong("install a package", kMaxInstallCommand);
        RunOrThrow(command, progress);
    }

    void Remove(Package& package) override {
        const std::string name = Common::NarrowString(ToUtf16(package.GetName()));
        const std::string label = Common::NarrowString(ToUtf16(package.GetFullName()));
        std::string command;
        if (!FormatCommand(command, kMaxRemoveCommand, "rpm -e %s %s -- %s", ForceOption().c_str(),
                           DatabaseOption().c_str(), LinuxEx::ShellQuote(label).c_str()))
            ThrowTooLong("remove a package", kMaxRemoveCommand);
        FILE* output = CreateTempFile();
        if (RunRpmCommand(output, command, nullptr) != 0) {
            // A package rpm removed by itself (one that an upgrade obsoleted) or one a record
            // kept after it went must not block the removal of the rest.
            if (!IsLabelMissing(name, label)) {
                rewind(output);
                throw TransactionError(output);
            }
            InstallerLog::Info("Package %s is not installed: counted as removed.", label.c_str());
        }
        fclose(output);
    }

    bool IsInstalled(const std::string& capability) override {
        const std::string quoted = LinuxEx::ShellQuote(capability);
        if (!Flags().foreign_database)
            return SystemSucceeds("rpm -q --whatprovides -- " + quoted + " >/dev/null 2>&1");
        if (IsForeignCapabilityPresent(capability)) return true;
        return SystemSucceeds("rpm -q --whatprovides " + DatabaseOption() + " -- " + quoted +
                              " >/dev/null 2>&1");
    }

protected:
    void Init() override {
        if (Flags().foreign_database) LocatePrivateRpmDb();
    }
};

}  // namespace

namespace Engine::detail {

void ForgetRpmDetectionForTesting() { Flags() = RpmFlags(); }

}  // namespace Engine::detail

std::unique_ptr<InstallMethod> CreateInstallMethodRPM() {
    return std::make_unique<InstallMethodRPM>();
}
