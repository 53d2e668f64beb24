// The fake's installed products of the maker: the uninstall directories the test chose.
#include "tests/support/driver_services_fake.h"

using test_support::Fake;

void FindInstalledUninstallDir(std::vector<std::string>& directories) {
    for (const std::string& dir : Fake().installed_uninstall_dirs) directories.push_back(dir);
}
