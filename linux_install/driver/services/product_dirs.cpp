/*
 * Builds the product's paths from names that the string resources may supply. They all start from
 * GetBaseDirectory, directly or through GetProductFamilyDirectory, so a test directory moves every
 * one of them. Each name is looked up on first use and kept in a function-local static, so the
 * resources must be ready before the first call.
 */
#include "linux_install/driver/services/product_dirs.h"

#include "core/common/resource/string_resource.h"
#include "core/file/unix/file_name.h"
#include "linux_install/driver/services/product_dirs_detail.h"

namespace {

const char* base_directory_for_testing = nullptr;

// The named string as a file-name part, or `fallback` when "resource.xml" has none.
std::string NamedPart(const char* name, const char* fallback) {
    const char16_t* text = Common::FindStringResource(name);
    return text != nullptr ? Common::FileNameToSystem(text) : fallback;
}

}  // namespace

void Driver::detail::SetBaseDirectoryForTesting(const char* directory) {
    base_directory_for_testing = directory;
}

std::string GetBaseDirectory() {
    // Tested ahead of the static, so a test can set or clear its directory even after the real one
    // has been worked out.
    if (base_directory_for_testing != nullptr) return base_directory_for_testing;
    static const std::string directory = "/usr/lib/" + NamedPart("brand_name", "Veltran");
    return directory;
}

std::string GetProductFamilyDirectory() {
    static const std::string family = NamedPart("product_family_short_name", "Keepwell");
    // Only the name is kept, not the joined path, so a later change of the base directory still
    // takes effect.
    return GetBaseDirectory() + "/" + family;
}

std::string GetSystemLibsDir() { return GetBaseDirectory() + "/system_libs/5.3.0"; }

std::string GetQdmRoleFilePath() { return GetProductFamilyDirectory() + "/role_is_qdm"; }

std::string GetInstalledLibraryDir() {
    static const std::string product = NamedPart("product_short_name", "KeepwellAgent");
    return GetBaseDirectory() + "/" + product + "/uninstall/";
}
