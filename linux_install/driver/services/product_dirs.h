// The maker's directories below "/usr/lib", named by the resource archive's named strings. The
// registration's names for the first two, GetBaseDirectory and GetProductFamilyDirectory, are
// declared in registration_services.h.
#pragma once

#include <string>

#include "linux_install/driver/registration_services.h"

// "/usr/lib/" and the named string "brand_name" ("Veltran" when it is missing).
inline std::string GetBaseDir() { return GetBaseDirectory(); }
// The base directory, "/" and "product_family_short_name" ("Keepwell").
inline std::string GetProductFamilyDir() { return GetProductFamilyDirectory(); }
// The base directory and "/system_libs/5.3.0".
std::string GetSystemLibsDir();
// The product family directory and "/role_is_qdm".
std::string GetQdmRoleFilePath();
// Where an installed product keeps the option and text-UI libraries: the base directory, "/",
// "product_short_name" ("KeepwellAgent"), then "/uninstall/".
std::string GetInstalledLibraryDir();
