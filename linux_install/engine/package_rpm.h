// Packages from the RPM files of the package container. Each file is copied into the package
// manager's RPM directory; its fields come from the system's rpm in one "rpm -qp" when the
// package is made, and the copy is deleted with the package.
#pragma once

#include <memory>
#include <string>

#include "linux_install/engine/package.h"

// Copies the data file `entry_name` (the program's resource archive first, then the package
// container) into `directory` under the same name and makes its package. Throws the errors of
// ExtractDataFile, and FatalError when rpm cannot read the copy; nothing is left on disk then.
std::unique_ptr<Package> CreatePackageRPM(const std::u16string& entry_name,
                                          const std::string& directory);
