// Every package the installer knows in one run: the RPM files of the package container and, in
// an uninstall run, the packages that the installed "uninstall.xml" describes. The manager owns
// them and the per-run folder its RPM files are copied into; both go with it.
#pragma once

#include <string>

#include "linux_install/engine/package_list.h"

class i_dir;

class PackageManager {
public:
    PackageManager() = default;
    // Deletes the packages (and so their RPM files), then the RPM folder with all in it.
    ~PackageManager();
    PackageManager(const PackageManager&) = delete;
    PackageManager& operator=(const PackageManager&) = delete;

    // Loads every RPM file of the container's root folder `root`, in its order: entries that
    // are not directories, whose names end in ".rpm" and are plain file names. True when at
    // least one was loaded. An error ends the walk; the packages loaded before stay.
    bool LoadRpmEntries(i_dir& root);
    // Appends a package description for every "package" child of `root`, in document order.
    void LoadDescriptions(const Common::XmlTag& root);

    // The folder "RPMS.XXXXXX" in the temporary directory, made (mode 0700) on first use.
    // Throws FatalError (message 443) when it cannot be made.
    const std::string& GetRpmDirectory();

    const PackageList& GetPackages() const { return packages_; }

private:
    PackageList packages_;
    std::string rpm_directory_;
};
