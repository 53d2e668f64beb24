// The start that every run of mvsetup shares, and the one place where an error that ends the run
// is caught and shown.
#include "linux_install/driver/installer_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "core/common/registry/language_setting.h"
#include "core/common/resource/language_list.h"
#include "enterprise/common/settings/settings.h"
#include "linux_install/driver/install_run.h"
#include "linux_install/driver/install_so.h"
#include "linux_install/driver/install_status.h"
#include "linux_install/driver/library_binding.h"
#include "linux_install/driver/options.h"
#include "linux_install/driver/print_options.h"
#include "linux_install/driver/resource_extraction.h"
#include "linux_install/driver/run_paths.h"
#include "linux_install/driver/services/run_failure.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "processor/singleton.h"

namespace {

constexpr char kLogPath[] = "/var/log/morvalint-setup.log";
constexpr char kCgroupTasks[] = "/sys/fs/cgroup/systemd/tasks";
constexpr char kAutoUpdateName[] = "linux_agent.inst";
constexpr char kLockPath[] = "/tmp/morvalint_inst.lock";

// The run-time libraries that the program's own code needs, preloaded from the archive.
const char* const kPreloadedLibraries[] = {"libgcc_s.so.1", "libstdc++.so.6.0.24", "libssp.so.0"};

// Ends the settings layer when the run ends, also on the way out of an error.
class SettingsGuard {
public:
    SettingsGuard() {
        Common::Error error;
        Settings::Initialize(error);
        if (error.Failed()) throw error;
    }
    ~SettingsGuard() { Settings::Uninitialize(); }
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;
};

// True when an argument after the program name is exactly "-u": the run is the installed
// uninstaller, whose libraries are the files of its own directory.
bool StartedAsInstalledUninstaller(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "-u") == 0) return true;
    return false;
}

std::string VersionText() {
    const ProductInfo self = GetThisProductInfo();
    char text[64];
    snprintf(text, sizeof text, "%i.%i.%i", self.major, self.minor, self.build);
    return text;
}

void OpenLog() {
    // Close-on-exec: the log is the installer's, not its children's.
    if (FILE* log = fopen(kLogPath, "ae")) InstallerLog::SetFile(log);
    InstallerLog::Info(" ");
    InstallerLog::Info("Start %s", VersionText().c_str());
}

void DetachFromCgroup() {
    InstallerLog::Info("Detaching from cgroup for auto-update.");
    FILE* tasks = fopen(kCgroupTasks, "we");
    if (tasks == nullptr) {
        InstallerLog::Info("Skipping cgroup configuration because %s is not present", kCgroupTasks);
        return;
    }
    fprintf(tasks, "%d", static_cast<int>(getpid()));
    fclose(tasks);
}

// Everything from the log's first line to the end of the run.
int Run(int argc, char** argv) {
    Processor::InitAllocator();
    Common::LoadLanguageSetting();
    OpenLog();

    const bool from_installed = StartedAsInstalledUninstaller(argc, argv);
    if (!from_installed) {
        for (const char* library : kPreloadedLibraries) ExtractResource(library, nullptr, true);
    }
    const std::string popt = GetInstallSO("libpopt.so", from_installed);
    Binding::LoadPoptLibrary(Binding::kPoptSystemNames, popt.c_str(), from_installed);
    ResolveProgramPath(argv);
    if (argv[0] != nullptr && strcmp(argv[0], kAutoUpdateName) == 0) {
        InstallerLog::Warning("Forcing auto-update mode because of installer name \"%s\".",
                              argv[0]);
        Options::autoUpdate = 1;
    }
    ParseOptions(argc, argv);
    if (Options::autoUpdate) DetachFromCgroup();
    if (Options::language != nullptr) {
        Common::SetLanguage(Options::language);
        InstallerLog::Info("Force language %s.", Options::language);
    }
    InitTextConverter();

    if (Options::version) {
        printf("%s\n", VersionText().c_str());
        return 0;
    }
    if (Options::productInfo) {
        printf("%s\n", ProductInfoToString(GetThisProductInfo()).c_str());
        return 0;
    }
    {
        const SettingsGuard settings;
        ResolveTempDirOption();
        ResolvePackagesBundleOption();
        if (Options::blkshotList) return PrintModuleList();
        if (Options::componentsList) return PrintComponentsList();
        RunInstallOrUninstall(from_installed);
    }
    // Nothing of this system makes the lock file; an older installer may have left it.
    unlink(kLockPath);
    InstallerLog::Info("Finished %s st=0x%X\n", VersionText().c_str(), InstallStatus);
    return Options::autoMode && Options::strict && InstallStatus != kInstallStatusAllDone ? 1 : 0;
}

}  // namespace

int RunInstaller(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (...) {
        return ReportRunFailure(std::current_exception());
    }
}
