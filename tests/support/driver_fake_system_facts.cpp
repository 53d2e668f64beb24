// The fake's facts about the machine and the installed product: the distribution, the C
// library, ldd's answers, the installed product and the features the test chose.
#include "tests/support/driver_services_fake.h"

using test_support::Fake;
using test_support::FakeText;

bool DistroFlags(uint32_t bits) { return (Fake().distro_flags & bits) != 0; }

const char* GetDistroName() {
    return Fake().distro_name.empty() ? nullptr : Fake().distro_name.c_str();
}

std::string GetGlibcVersion() { return Fake().glibc_version; }

std::string FindLibraryWithLdd(const char* library, const char*) {
    const auto found = Fake().ldd_paths.find(FakeText(library));
    return found != Fake().ldd_paths.end() ? found->second : std::string();
}

ProductInfo DetectInstalledProduct(const std::string& uninstaller_path) {
    Fake().detected_paths.push_back(uninstaller_path);
    return Fake().installed_product;
}

bool IsFeatureAvailable(const std::string& feature_id, const InstallMode&) {
    return Fake().unavailable_features.count(feature_id) == 0;
}
