// The maker's directories below "/usr/lib", named by the resource archive's named strings.
#include "core/common/resource/string_resource.h"
#include "core/file/unix/file_name.h"
#include "linux_install/driver/registration_services.h"

namespace {

// The named string as a file-name part, or `fallback` when "resource.xml" has none.
std::string NamedPart(const char* name, const char* fallback) {
    const char16_t* text = Common::FindStringResource(name);
    return text != nullptr ? Common::FileNameToSystem(text) : fallback;
}

}  // namespace

std::string GetBaseDirectory() {
    static const std::string directory = "/usr/lib/" + NamedPart("brand_name", "Veltran");
    return directory;
}

std::string GetProductFamilyDirectory() {
    static const std::string directory =
        GetBaseDirectory() + "/" + NamedPart("product_family_short_name", "Keepwell");
    return directory;
}
