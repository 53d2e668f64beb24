// The installer object: the one way the driver reaches the installation engine. Building it
// loads what one run needs (the bundle's packages, the rpm method, the product description, and
// its features or the installed product's record), checks that rpm works and detects the
// installed product; the driver then selects features and runs the transaction through it.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/install_description.h"

namespace Common {
class XmlTag;
}
class InstallMethod;
class InstallTransaction;
class PackageManager;
class PackageSet;
class PackageSetManager;

class Installer {
public:
    // The process-wide object: built on first use, rebuilt (the old one destroyed) when asked for
    // with the other uninstall flag. A build that throws leaves the instance as it was.
    static Installer& Instance(bool uninstall);

    // Builds and loads (Load); throws what Load throws.
    explicit Installer(bool uninstall);
    ~Installer();
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    // Throws FatalError when rpm does not work or its database cannot be queried, InternalError
    // when "install.xml" or this product's "uninstall.xml" cannot be read.
    void Load();
    void ReadProductInfo(const Common::XmlTag& root);
    // This product's uninstall directory.
    std::u16string GetUninstallDir() const;

    // Appends the features of the comma-separated ids, in order; throws FatalError "Unknown
    // component id specified: %s" for an id no feature has (those before it stay selected).
    void SelectComponents(const std::string& ids);
    // Adds the selected features to the transaction: all of them when exactly one is no base
    // feature, else those the install mode allows.
    void AddSelectedFeatures();
    // Install mode: obsolete packages, build prerequisites, the install and the record;
    // uninstall mode: the removal of what the record lists.
    void ExecuteTransaction();
    // Records the transaction in this product's "uninstall.xml".
    void UpdateUninstallXml();

    InstallTransaction& GetTransaction() const { return *transaction_; }
    PackageSetManager& GetPackageSetManager() const { return *package_sets_; }
    const InstallMode& GetInstallMode() const { return *install_mode_; }
    const ProductInfoTexts& GetProductInfo() const { return product_info_; }
    const std::vector<PackageSet*>& GetSelectedFeatures() const { return selected_; }
    bool IsUninstall() const { return uninstall_; }
    bool IsPdbInstaller() const { return pdb_installer_; }

private:
    void CheckRpm();
    void CheckRpmDatabase();
    void LoadUninstallRecord();
    std::set<std::string> FindInstalledPackages() const;
    void ExecuteInstall();
    void ExecuteUninstall();

    ProductInfoTexts product_info_;
    std::shared_ptr<PackageManager> package_manager_;
    std::unique_ptr<PackageSetManager> package_sets_;
    std::shared_ptr<InstallMethod> install_method_;
    std::unique_ptr<InstallTransaction> transaction_;
    std::unique_ptr<InstallMode> install_mode_;
    std::vector<PackageSet*> selected_;
    bool uninstall_;
    bool pdb_installer_ = false;
};
