// The CA certificates of the registration's HTTPS clients, as files on disk.
#include <string>

#include "core/common/resource/string_resource.h"
#include "enterprise/common/strings/decimal.h"
#include "enterprise/common/strings/placeholders.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/installer/resource_temp_dir/temp_resources.h"
#include "linux_install/driver/registration_services.h"

namespace {

constexpr char16_t kBundleName[] = u"cert_bundle.pem";

}  // namespace

// Extracts either the single bundle or, when listed, one file for each certificate named in the
// string resources.
CertificateFiles::CertificateFiles(bool listed)
    : listed_(listed), resources_(new EnterpriseInstaller::TempResources) {
    if (!listed_) {
        resources_->ExtractFile(kBundleName);
        return;
    }
    // Stays 0 when the resource is missing, and then nothing is extracted.
    uint32_t count = 0;
    if (const char16_t* number = Common::FindStringResource("number_of_certificates"))
        Common::WideDecimalToUInt32(number, count);
    // Names are numbered from 1, so the first key is "certificate_1_name". A number without a name
    // is skipped.
    for (uint32_t i = 1; i <= count; ++i) {
        const std::string key =
            Common::FormatPlaceholders("certificate_{0}_name", {std::to_string(i)});
        if (const char16_t* name = Common::FindStringResource(key.c_str()))
            resources_->ExtractFile(name);
    }
}

CertificateFiles::~CertificateFiles() = default;

// Gives the bundle's file path, or for a listed set the directory path. That path already ends
// with '/', so the bundle name is appended directly.
std::string CertificateFiles::GetPath() const {
    std::u16string path = resources_->GetDirectoryPath();
    if (!listed_) path += kBundleName;
    return Common::MakeUtf8String(path.c_str());
}
