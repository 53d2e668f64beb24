// The one transaction of a run, as the installer object executes it.
#include <exception>

#include "core/file/unix/file_name.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/build_prerequisites.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/install_phase.h"
#include "linux_install/engine/install_transaction.h"
#include "linux_install/engine/installer.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/engine/package.h"
#include "linux_install/engine/package_manager.h"
#include "linux_install/engine/removal_phase.h"
#include "linux_install/engine/uninstall_xml.h"
#include "linux_install/engine/xml_document.h"

namespace {

constexpr uint32_t kUninstallingObsolete = 4177;

std::string NamesOf(const PackageList& packages) {
    std::string names;
    for (Package* package : packages)
        names += Common::MakeUtf8String(ToUtf16(package->GetName()).c_str()) + " ";
    return names;
}

// The packages of the installed version's record that this version no longer ships, in
// removal order; null when there are none or the record cannot be read. The record is not
// changed here: a package leaves it only once it is removed.
std::unique_ptr<InstallTransaction> ScheduleObsoletePackagesRemoval(
    const InstallTransaction& main, const std::u16string& directory) {
    const std::unique_ptr<rio_file> file = OpenUninstallXml(directory);
    if (!file) return nullptr;
    const XmlDocument record = ReadXmlDocument(*file);
    if (!record) {
        InstallerLog::Warning("ScheduleObsoletePackagesRemoval: failed to open uninstall.xml.");
        return nullptr;
    }
    auto manager = std::make_shared<PackageManager>();
    manager->LoadDescriptions(*record);
    auto obsolete = std::make_unique<InstallTransaction>(manager, main.GetInstallMethod(), true);
    obsolete->LoadFromXml(*record);
    obsolete->ExcludePackagesOf(main);
    obsolete->ClearCustomFiles();
    obsolete->SortByDependencies();
    if (obsolete->GetPackages().size() == 0) {
        InstallerLog::Info("ScheduleObsoletePackagesRemoval: no packages were obsoleted.");
        return nullptr;
    }
    InstallerLog::Info("Scheduling removal of obsolete packages: <%s>",
                       NamesOf(obsolete->GetPackages()).c_str());
    return obsolete;
}

// Runs the removal; the exception it ends with, if any, is returned for later.
std::exception_ptr UninstallObsoletePackages(InstallTransaction& obsolete) {
    InstallerLog::Info("Uninstalling obsolete packages.");
    const std::unique_ptr<rpmProgress> progress =
        CreateStatusRpmProgress(ConsoleMessage(kUninstallingObsolete));
    obsolete.SetProgress(progress.get());
    std::exception_ptr failure;
    try {
        RemoveTransactionContents(obsolete);
    } catch (...) {
        failure = std::current_exception();
    }
    obsolete.SetProgress(nullptr);
    return failure;
}

// Takes the packages of the removal transaction that were removed out of the record of
// `directory`, so that it lists what is still installed.
void DropRemovedPackages(const InstallTransaction& removal, const std::u16string& directory) {
    PackageList removed;
    for (Package* package : removal.GetPackages())
        if (package->IsProcessed()) removed.Append(package);
    if (removed.size() == 0) return;
    XmlDocument record(nullptr, &Common::DeleteXmlTag);
    {
        const std::unique_ptr<rio_file> file = OpenUninstallXml(directory);
        if (file) record = ReadXmlDocument(*file);
    }
    if (!record) return;
    // Against an empty pool exactly the removed packages leave; what they needed may still be
    // installed.
    const PackageManager no_pool;
    SplitUninstallDocument(*record, removed, no_pool);
    WriteUninstallXml(directory, *record);
}

}  // namespace

void Installer::ExecuteTransaction() {
    if (uninstall_)
        ExecuteUninstall();
    else
        ExecuteInstall();
}

void Installer::ExecuteInstall() {
    const std::u16string directory = GetUninstallDir();
    std::unique_ptr<InstallTransaction> obsolete;
    if (install_mode_->IsUpgrade())
        obsolete = ScheduleObsoletePackagesRemoval(*transaction_, directory);
    if (DistroFlags(LV_USE_YUM_INSTALL) && transaction_->FindSnapshotModulePackage() != nullptr)
        InstallPrerequisitesWithYum(transaction_->GetProgress());
    InstallTransactionContents(*transaction_);
    std::exception_ptr removal_failure;
    if (obsolete) removal_failure = UninstallObsoletePackages(*obsolete);
    // The new packages are recorded even when an obsolete removal failed.
    UpdateUninstallXml();
    if (obsolete) DropRemovedPackages(*obsolete, directory);
    if (removal_failure) std::rethrow_exception(removal_failure);
}

void Installer::ExecuteUninstall() {
    const std::u16string own = GetUninstallDir();
    std::vector<std::string> found;
    FindInstalledUninstallDir(found);
    std::vector<std::u16string> installed;
    for (const std::string& directory : found)
        installed.push_back(Common::FileNameFromSystem(directory.c_str()));

    std::unique_ptr<RegistryCleanser> cleanser;
    const Common::Error created = CreateRegistryCleanser(cleanser, own, installed);
    if (created.Failed()) throw created;
    FindSharedPackages(*transaction_, own, installed);
    transaction_->SortByDependencies();
    try {
        RemoveTransactionContents(*transaction_);
    } catch (...) {
        // The removal's failure is the one to report; a record that cannot be rewritten keeps
        // packages that went, which the next uninstall counts as removed.
        try {
            DropRemovedPackages(*transaction_, own);
        } catch (const Error&) {
        }
        throw;
    }
    const Common::Error deleted = cleanser->DeleteUnusedRegistryEntries();
    if (deleted.Failed()) throw deleted;
}
