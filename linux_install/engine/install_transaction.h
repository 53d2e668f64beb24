// The unit of work of one run: the packages to install or remove, the registry entries to
// write and the custom files to place or delete. The installer object owns the main
// transaction; short-lived ones remove obsolete packages and install build prerequisites.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/custom_file.h"
#include "linux_install/engine/package_list.h"

class InstallMethod;
class PackageManager;
class PackageSet;

using CustomFileList = std::vector<std::unique_ptr<CustomFile>>;

class InstallTransaction {
public:
    // `manager` is the pool dependencies are resolved against, `method` what installs and
    // removes; `uninstall` makes a removal transaction.
    InstallTransaction(std::shared_ptr<PackageManager> manager,
                       std::shared_ptr<InstallMethod> method, bool uninstall);
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    // Appends the feature's packages in its order, then copies of its registry entries. A
    // package may stand in the list more than once; it is acted on once.
    void AddPackageSet(const PackageSet& feature);
    void AddPackage(Package& package) { packages_.Append(&package); }
    void AddCustomFile(std::unique_ptr<CustomFile> file) {
        custom_files_.push_back(std::move(file));
    }

    // Takes the children of a record's root in order: "package" adds the manager's package of
    // that "name" (an unknown name adds nothing), "reg-value" a registry entry (its errors
    // propagate), "custom-file" a plain custom file; others are ignored.
    void LoadFromXml(const Common::XmlTag& element);

    // Appends, for every requirement that no package of the transaction satisfies, the
    // manager's first package that does, and resolves its requirements in turn. `added`
    // (may be null) receives the appended packages too. Requirements nothing satisfies are
    // left to the install, which asks the system.
    void CheckDependencies(PackageList* added = nullptr);
    // Puts every package before the packages of the list it depends on by name: the order in
    // which they can be removed. Each package's requirements are read once. The order is the
    // reverse of a depth-first install order taken from the end of the list, so a list already
    // in removal order stays as it is and a chain in install order is reversed; packages that no
    // requirement links keep their places, each linked group taking the places it had. A
    // dependency cycle is reported through the assertion facility, and the order then breaks it
    // somewhere.
    void SortByDependencies();
    // Takes out every package whose name a package of `other` has.
    void ExcludePackagesOf(const InstallTransaction& other);
    // Forgets the custom files; nothing on disk is touched.
    void ClearCustomFiles() { custom_files_.clear(); }
    // Forgets the registry entries once they are applied, so that the record does not list them.
    void DropRegistryEntries() { DestroyRegistryEntries(registry_entries_); }

    // The sizes of all packages, a package listed twice counted twice.
    uint64_t GetTotalSize() const;
    // The package "blkshot_modules", else "blkshot26_modules", else null.
    Package* FindSnapshotModulePackage() const;
    // A new "install-transaction" element: a "package" element per package in list order, a
    // "reg-value" element per registry entry, a "custom-file" element per custom file.
    std::unique_ptr<Common::XmlTag> ToXml() const;

    const PackageList& GetPackages() const { return packages_; }
    const RegistryEntryList& GetRegistryEntries() const { return registry_entries_; }
    const CustomFileList& GetCustomFiles() const { return custom_files_; }
    const std::shared_ptr<PackageManager>& GetPackageManager() const { return manager_; }
    const std::shared_ptr<InstallMethod>& GetInstallMethod() const { return method_; }
    bool IsUninstall() const { return uninstall_; }

    // The progress display of the run (not owned; may be null).
    void SetProgress(rpmProgress* progress) { progress_ = progress; }
    rpmProgress* GetProgress() const { return progress_; }

private:
    std::shared_ptr<PackageManager> manager_;
    std::shared_ptr<InstallMethod> method_;
    rpmProgress* progress_ = nullptr;
    PackageList packages_;
    RegistryEntryList registry_entries_;
    bool uninstall_;
    CustomFileList custom_files_;
};
