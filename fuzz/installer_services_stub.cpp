// The driver's services that the installer object and its phases reach, for the fuzz targets
// of the engine (beside engine_services_stub.cpp): nothing installed, nothing to clean up.
#include <memory>
#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"

bool DistroFlags(uint32_t) { return false; }
std::unique_ptr<rpmProgress> CreateStatusRpmProgress(const char*) { return nullptr; }
ProductInfo DetectInstalledProduct(const std::string&) { return {QB_NONE, 0, 0, 0}; }
void FindInstalledUninstallDir(std::vector<std::string>&) {}
bool IsFeatureAvailable(const std::string&, const InstallMode&) { return true; }
void RegistryEntry::Apply() const {}
Common::Error CreateRegistryCleanser(std::unique_ptr<RegistryCleanser>&, const std::u16string&,
                                     const std::vector<std::u16string>&) {
    return Common::Error();
}
