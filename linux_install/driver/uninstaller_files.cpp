/*
 * Equips the product's uninstall directory for a later removal. cp_mvsetup queues files in the
 * transaction: bundled resources, a copy of the running program, and bare entries for files that
 * are written elsewhere. WriteUninstallScript bypasses the transaction and writes its script
 * straight to disk. Both rely on the same directory and on the name "uninstall-bin", which must
 * change together.
 */
#include "linux_install/driver/uninstaller_files.h"

#include <memory>
#include <string>

#include "core/file/unix/file_name.h"
#include "linux_install/driver/services/product_dirs.h"
#include "linux_install/engine/custom_file_exec.h"
#include "linux_install/engine/custom_file_resource.h"
#include "linux_install/engine/descriptor_calls.h"
#include "linux_install/engine/dir_path.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_errors.h"

void cp_mvsetup(Installer& installer) {
    const std::u16string dir = installer.GetUninstallDir();
    InstallTransaction& transaction = installer.GetTransaction();
    for (const char16_t* resource :
         {u"rpmrc", u"macros", u"def_config", u"libpopt.so", u"libslang.so", u"libnewt.so"})
        transaction.AddCustomFile(std::make_unique<CustomFileResource>(dir, resource, u""));
    transaction.AddCustomFile(
        std::make_unique<CustomFileExec>(dir, u"uninstall-bin", GetProgramFullPath()));
    // Written by WriteUninstallScript and by the engine; the uninstall removes them.
    transaction.AddCustomFile(std::make_unique<CustomFile>(dir, u"uninstall"));
    transaction.AddCustomFile(std::make_unique<CustomFile>(dir, u"uninstall.xml"));
}

void WriteUninstallScript(Installer& installer) {
    const std::string dir = Common::FileNameToSystem(installer.GetUninstallDir().c_str());
    // "$@" hands each argument on whole, as the user gave it.
    const std::string script = "#!/bin/bash\nexport LD_LIBRARY_PATH=" + GetSystemLibsDir() + ":" +
                               GetProductFamilyDir() + "/Common\n" + dir +
                               "/uninstall-bin -u \"$@\"\n";
    // A directory that cannot be made shows as the script that cannot be created.
    CreateDirPath(dir.c_str(), 0755);
    // Both names lie in the same directory, so the rename never has to cross file systems. Any
    // result but kReplaced ends in the error, which names the final script and not
    // "uninstall.new".
    if (ReplaceFile(dir, "uninstall.new", "uninstall", script.data(), script.size(), 0755) !=
        ReplaceResult::kReplaced) {
        FatalError error;
        error.Format("Create temp file %s error.", (dir + "/uninstall").c_str());
        throw error;
    }
}
