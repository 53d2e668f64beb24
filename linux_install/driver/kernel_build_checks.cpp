/*
 * Checks whether a kernel module can be built on this machine and assembles the options for dkms.
 * The check functions answer with a problem text, where an empty string means success, and leave
 * showing it to the caller. BuildDkmsOptions instead reports its problem itself through Refuse and
 * returns false. CheckGccBuild first relies on CheckKernelBuildDir, then compiles a tiny source
 * against the running kernel's headers in a temporary directory of its own.
 */
#include "linux_install/driver/kernel_build_checks.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/common/messages.h"
#include "core/linex/create_process.h"
#include "enterprise/common/strings/placeholders.h"
#include "linux_install/driver/kernel_module_messages.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/services/distro_config.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/format_text.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/method_commands.h"

namespace {

constexpr int kPopupColumns = 50;
constexpr int kPopupRows = 7;
// The status with which a POSIX shell reports a command it could not find.
constexpr int kShellNotFound = 127;

std::string KernelSourcesMissing(const std::string& directory) {
    return FormatText(ConsoleMessage(KernelModuleMessage::kKernelSourcesMissing),
                      directory.c_str());
}

// Takes the error number as a parameter, because the message lookup could change errno before
// strerror reads it.
std::string TempFileFailed(const std::string& path, int error_number) {
    return Common::FormatPlaceholders(
        ConvertMessage(Common::GetMessageText(KernelModuleMessage::kTempFileFailed), 0),
        {path, strerror(error_number)});
}

// stat follows symbolic links, so a dangling link counts as missing.
bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::string BuildDirectory() { return "/lib/modules/" + GetKernelRelease() + "/build"; }

// Logs the problem and shows it; false for the caller to answer.
bool Refuse(const std::string& problem) {
    // The text goes through "%s" because paths in it could contain percent signs.
    InstallerLog::Error("%s", problem.c_str());
    ShowErrorBox("%s", problem.c_str());
    return false;
}

// The test object's files in their own directory.
struct GccTest {
    std::string directory;
    std::string source;
    std::string object;
    std::string log;

    explicit GccTest(const std::string& made)
        : directory(made),
          source(made + "/test.c"),
          object(made + "/test.o"),
          log(made + "/test.log") {}

    // The files go first, since rmdir removes only an empty directory. Files that were never
    // created just make unlink fail, which is ignored.
    void Remove() const {
        for (const std::string* file : {&source, &object, &log}) unlink(file->c_str());
        rmdir(directory.c_str());
    }
};

bool WriteFile(const std::string& path, const std::string& text) {
    FILE* file = fopen(path.c_str(), "we");
    if (file == nullptr) return false;
    const bool written = fputs(text.c_str(), file) >= 0;
    // fclose comes first in the condition so that the file is closed even after a failed fputs.
    // Its result counts because buffered text may reach the disk only now, when a full disk shows
    // up.
    return fclose(file) == 0 && written;
}

}  // namespace

std::string CheckKernelBuildDir() {
    const std::string directory = BuildDirectory();
    struct stat status;
    if (stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return std::string();
    return KernelSourcesMissing(directory);
}

std::string CheckGccBuild() {
    if (Options::skipPrereqCheck) return std::string();
    std::string problem = CheckKernelBuildDir();
    if (!problem.empty()) return problem;

    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // created.
    char made[] = "/tmp/mvsetup.XXXXXX";
    if (mkdtemp(made) == nullptr) return TempFileFailed(made, errno);
    const GccTest test(made);
    if (!WriteFile(test.source, "int test_fun(void){};\n")) {
        problem = TempFileFailed(test.source, errno);
        test.Remove();
        return problem;
    }
    // Full paths: gcc must compile this test, whatever the current directory holds.
    const std::string command = "gcc -c -I" + BuildDirectory() + "/include -DMODULE -D__KERNEL__ " +
                                test.source + " -o " + test.object + " >>" + test.log + " 2>&1";
    // Puts the command at the top of the log; gcc then appends with >>, which keeps that line. A
    // failed write is ignored, as the log only helps with diagnosis.
    static_cast<void>(WriteFile(test.log, command + "\n"));
    NoteCommand(command);
    const int status = system(command.c_str());
    if (status == -1) return FormatText("Error occurred while running GCC: %s", strerror(errno));
    // WEXITSTATUS has a meaning only after a normal exit, hence WIFEXITED first. This case must
    // precede the general one, which would report a missing gcc as a failed compilation.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kShellNotFound)
        return "GCC is not installed on the system. Please install it manually.";
    // Covers other exit codes and death by a signal. The directory is kept, because the message
    // points to the log in it.
    if (status != 0)
        return FormatText("Failed to compile the test module. See %s.", test.log.c_str());
    test.Remove();
    return std::string();
}

// Runs the command with --version; a nonzero result of any kind is reported as not installed.
std::string CheckCommandPresent(const char* name) {
    // Its standard output and error go to /dev/null: the wizard's screen stays whole.
    const std::string command = std::string(name) + " --version";
    NoteCommand(command);
    if (LinuxEx::RunProcessAndWait(command.c_str()) == 0) return std::string();
    return FormatText("Package '%s' is not installed. Please install it manually.", name);
}

std::string CheckRequiredPackage(const char* name) {
    ShowStatusMessage(
        kPopupColumns, kPopupRows, nullptr, "%s",
        "Please wait while checking whether all the required packages are installed.");
    const std::string problem = CheckCommandPresent(name);
    CloseStatusMessage();
    if (!problem.empty()) InstallerLog::Error("%s", problem.c_str());
    return problem;
}

// Appends to options, each piece ending in a space so that the next can follow directly. On false,
// pieces added earlier remain in the string.
bool BuildDkmsOptions(std::string& options) {
    const std::string release = GetKernelRelease();
    if (DistroFlags(LV_CONFIG_FROM_BOOT) && !release.empty()) {
        // The file named after the release is preferred, and the first that exists wins: release
        // 5.4.0 gives "--config /boot/config-5.4.0 ". If neither exists, the option is left out
        // without an error.
        for (const std::string& config :
             {"/boot/config-" + release, std::string("/boot/vmlinuz.config")}) {
            if (!Exists(config)) continue;
            options += "--config " + config + " ";
            break;
        }
    }
    if (DistroFlags(LV_DKMS_NO_CLEAN_KERNEL)) options += "--no-clean-kernel ";
    if (DistroFlags(LV_KERNEL_SRC_IN_SOURCE)) {
        if (release.empty()) return Refuse("Systen call uname failed");
        const std::string modules = "/lib/modules/" + release;
        const std::string source = modules + "/source/";
        struct stat status;
        // The trailing slash makes lstat resolve a symbolic link named source, so a dangling link
        // is refused as missing sources.
        if (lstat(source.c_str(), &status) != 0) return Refuse(KernelSourcesMissing(source));
        const std::string symvers = modules + "/build/Module.symvers";
        if (!Exists(symvers))
            return Refuse(
                FormatText("File '%s' does not exist. Ensure that the kernel-syms package "
                           "is correctly installed for the running kernel.",
                           symvers.c_str()));
        const std::string link = modules + "/source/Module.symvers";
        // An existing entry of that name, such as the link from an earlier run, counts as success.
        if (symlink(symvers.c_str(), link.c_str()) != 0 && errno != EEXIST)
            return Refuse(FormatText("Can't make %s symlink to %s", link.c_str(), symvers.c_str()));
        options += "--kernelsourcedir " + source + " ";
    }
    return true;
}
