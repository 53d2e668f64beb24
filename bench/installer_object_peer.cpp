// The peer of the installer run's benchmark: the sample product's install or uninstall
// transaction through the installer object alone, as the installer runs it (the same features,
// the uninstaller's files, the package window's console face), without the steps of the run
// around it: no options, libraries or language, no checks of the system, no kernel module, no
// upgrade tool, no services, no registration, no summary.
//
//   installer_object_peer install <bundle>
//   installer_object_peer uninstall
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/run_failure.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/uninstaller_files.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/package_set.h"
#include "processor/singleton.h"

namespace {

constexpr uint32_t kMsgInstallingPackages = 2609;

void Install(const char* bundle) {
    Options::packagesBundle = bundle;
    Installer& installer = Installer::Instance(false);
    std::vector<std::string> ids;
    installer.GetPackageSetManager().GetIds(ids);
    std::string joined;
    for (const std::string& id : ids) joined += (joined.empty() ? "" : ",") + id;
    installer.SelectComponents(joined);
    installer.AddSelectedFeatures();
    InstallTransaction& transaction = installer.GetTransaction();
    transaction.CheckDependencies();
    cp_mvsetup(installer);
    const std::unique_ptr<rpmProgress> progress =
        CreateRealRpmProgress(ConsoleMessage(kMsgInstallingPackages), transaction.GetTotalSize());
    transaction.SetProgress(progress.get());
    installer.ExecuteTransaction();
    transaction.SetProgress(nullptr);
    WriteUninstallScript(installer);
}

void Uninstall() {
    Installer& installer = Installer::Instance(true);
    installer.GetTransaction().SortByDependencies();
    installer.GetTransaction().CheckDependencies();
    installer.ExecuteTransaction();
}

}  // namespace

int main(int argc, char** argv) {
    ResolveProgramPath(argv);
    Processor::InitAllocator();
    InitTextConverter();
    Options::tmpDir = "/var/tmp";
    try {
        if (argc == 3 && strcmp(argv[1], "install") == 0) {
            Install(argv[2]);
        } else if (argc == 2 && strcmp(argv[1], "uninstall") == 0) {
            Uninstall();
        } else {
            fprintf(stderr, "usage: installer_object_peer install BUNDLE | uninstall\n");
            return 2;
        }
    } catch (...) {
        return ReportRunFailure(std::current_exception());
    }
    return 0;
}
