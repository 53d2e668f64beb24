#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/linex/shell_quote.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/command_output.h"
#include "linux_install/engine/install_method.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_rpm.h"
#include "linux_install/engine/rpm_command.h"
#include "linux_install/engine/rpm_database.h"
#include "linux_install/engine/rpm_versions.h"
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

// Whether some installed version of `name`, in the database the method works on, lies in the
// conflict's range.
bool IsConflictInstalled(const std::string& name, uint32_t flags, const std::string& version) {
    const std::string command = "rpm -q --queryformat '%{EPOCH}:%{VERSION}-%{RELEASE}\\n' " +
                                LinuxEx::ShellQuote(name) + " " + DatabaseOption();
    NoteCommand(command);
    int status = -1;
    std::istringstream installed(ReadCommandOutput(command, &status));
    if (status != 0) return false;
    for (std::string evr; std::getline(installed, evr);)
        if (!evr.empty() && IsInRpmRange(evr, flags, version)) return true;
    return false;
}

void EraseConflicts(Package& package) {
    std::vector<std::string> names;
    package.GetConflicts(names);
    if (names.empty()) return;
    // The ranges come beside the names, in the same order.
    const std::string query = "rpm -qp " + LinuxEx::ShellQuote(package.GetFilePath()) +
                              " --queryformat '[%{CONFLICTFLAGS} %{CONFLICTVERSION};]'";
    NoteCommand(query);
    const std::vector<std::string> ranges = SplitQueryList(ReadCommandOutput(query));
    for (size_t i = 0; i < names.size(); ++i) {
        uint32_t flags = 0;
        std::string version;
        if (i < ranges.size()) {
            const size_t blank = ranges[i].find(' ');
            flags = static_cast<uint32_t>(strtoul(ranges[i].c_str(), nullptr, 10));
            if (blank != std::string::npos) version = ranges[i].substr(blank + 1);
        }
        if (!IsConflictInstalled(names[i], flags, version)) continue;
        std::string command;
        if (!FormatCommand(command, kMaxInstallCommand, "rpm -e %s %s %s", ForceOption().c_str(),
                           LinuxEx::ShellQuote(names[i]).c_str(), DatabaseOption().c_str()))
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
        if (!FormatCommand(command, kMaxInstallCommand, "rpm -U %s --force %s %s %s %s %s",
                           flags.esx25 ? "" : "--percent", ForceOption().c_str(),
                           no_deps ? "--nodeps" : "", flags.esx25 ? "" : "--nopostun",
                           LinuxEx::ShellQuote(package.GetFilePath()).c_str(),
                           DatabaseOption().c_str()))
            ThrowTooLong("install a package", kMaxInstallCommand);
        RunOrThrow(command, progress);
    }

    void Remove(Package& package) override {
        std::string name;
        const Processor::String full_name = package.GetFullName();
        for (int32_t i = 0; i < full_name.length(); ++i)
            name += static_cast<char>(full_name.charAt(i) & 0xFF);
        std::string command;
        if (!FormatCommand(command, kMaxRemoveCommand, "rpm -e %s %s %s", ForceOption().c_str(),
                           LinuxEx::ShellQuote(name).c_str(), DatabaseOption().c_str()))
            ThrowTooLong("remove a package", kMaxRemoveCommand);
        RunOrThrow(command, nullptr);
    }

    bool IsInstalled(const std::string& capability) override {
        const std::string quoted = LinuxEx::ShellQuote(capability);
        if (!Flags().foreign_database)
            return SystemSucceeds("rpm -q --whatprovides " + quoted + " >/dev/null 2>&1");
        if (IsForeignCapabilityPresent(capability)) return true;
        return SystemSucceeds("rpm -q --whatprovides " + quoted + " " + DatabaseOption() +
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
