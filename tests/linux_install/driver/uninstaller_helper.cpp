// The uninstaller's files as an install leaves them, in a fresh process whose resource archive
// the test chose (its ".zip" section or a ".dat" beside it): the named strings of
// "resource.xml" are read once per process. The installer log goes to standard error. Each
// argument is a command:
//   root:PATH   puts the installer object's system paths below PATH from now on (no answer)
//   bundle:PATH the package container (--packages-bundle) that holds the product's packages
//   tmp:PATH    the temporary directory (--tmp-dir)
//   files       builds the installer object, runs cp_mvsetup and prints "<kind> <dir>/<name>"
//               for each custom file in order (kind: file, resource or exec); then installs the
//               copy of this program, "uninstall-bin", and prints "installed"
//   script      WriteUninstallScript: "written", or the FatalError's text; then each call on
//               a descriptor it made, one line each
//   fail-rename the next script's rename into place fails as on a full disk
//   dirs        GetBaseDir, GetProductFamilyDir and GetSystemLibsDir, separated by blanks
#include <cstdio>
#include <string>

#include "core/file/unix/file_name.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/services/product_dirs.h"
#include "linux_install/driver/uninstaller_files.h"
#include "linux_install/engine/custom_file_exec.h"
#include "linux_install/engine/custom_file_resource.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_detail.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "tests/linux_install/engine/recording_descriptor_calls.h"
#include "tests/support/helper_command.h"

namespace {

const char* Kind(const CustomFile& file) {
    if (dynamic_cast<const CustomFileExec*>(&file) != nullptr) return "exec";
    if (dynamic_cast<const CustomFileResource*>(&file) != nullptr) return "resource";
    return "file";
}

void PrintFiles() {
    Installer installer(false);
    cp_mvsetup(installer);
    for (const auto& file : installer.GetTransaction().GetCustomFiles()) {
        printf("%s %s/%s\n", Kind(*file), Common::FileNameToSystem(file->GetDir().c_str()).c_str(),
               Common::FileNameToSystem(file->GetName().c_str()).c_str());
        if (dynamic_cast<const CustomFileExec*>(file.get()) != nullptr) file->Install();
    }
    printf("installed\n");
}

void PrintScript(bool fail_rename) {
    Installer installer(false);
    test_support::RecordingDescriptorCalls calls;
    if (fail_rename) calls.FailRename(1);
    try {
        WriteUninstallScript(installer);
        printf("written\n");
    } catch (const FatalError& error) {
        printf("%s\n", error.GetDescription());
    }
    for (const std::string& call : calls.calls) printf("%s\n", call.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    InstallerLog::SetFile(stderr);
    ResolveProgramPath(argv);
    std::string root;
    bool fail_rename = false;
    for (int i = 1; i < argc; ++i) {
        const test_support::HelperCommand command = test_support::SplitHelperCommand(argv[i]);
        if (command.verb == "root") {
            root = command.value;
            Engine::detail::SetSystemRootForTesting(root);
        } else if (command.verb == "bundle") {
            Options::packagesBundle = command.value;
        } else if (command.verb == "tmp") {
            Options::tmpDir = command.value;
        } else if (command.verb == "files") {
            PrintFiles();
        } else if (command.verb == "fail-rename") {
            fail_rename = true;
        } else if (command.verb == "script") {
            PrintScript(fail_rename);
        } else if (command.verb == "dirs") {
            printf("%s %s %s\n", GetBaseDir().c_str(), GetProductFamilyDir().c_str(),
                   GetSystemLibsDir().c_str());
        } else {
            printf("unknown command %s\n", argv[i]);
        }
        fflush(stdout);
    }
    return 0;
}
