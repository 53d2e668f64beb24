// The snapshot module through dkms: a module prebuilt for the running kernel when the dkms tree
// holds one, else built by dkms after the build environment was checked.
#pragma once

#include <string>
#include <vector>

// "/var/lib/dkms/<name>/<version>/"
std::string DkmsTreeDirectory(const char* name, const char* version);

// Appends the names in the tree directory, in directory order ("." and ".." among them); false,
// after logging "Cannot open <directory>", when it cannot be read.
bool ReadDkmsTree(const char* name, const char* version, std::vector<std::string>& entries);

// Loads "/usr/lib/Veltran/kernel_modules/<name>-<version>-all.tar.gz" into the dkms tree; true
// when dkms accepted it.
bool LoadDkmsTarball(const char* name, const char* version);

// Installs the module through dkms, building it when dkms has none for the running kernel (in
// the wizard, and unattended with LV_MANUAL, after a question); on success sets bit 0x2 of the
// status word. A host of LV_VIRTUOZZO without LV_VIRTUOZZO_LINUX needs no module. Extends PATH
// by "/sbin" and "/usr/sbin" for the rest of the process. Every failure is shown.
bool BuildModuleWithDkms(const char* name, const char* version);
