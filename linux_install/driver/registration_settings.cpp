/*
 * Overwrites existing registry values of the local machine with option texts. SettingsOfOptions
 * turns the options that were given into a list of key, value name and text, and
 * SaveRegistrationSettings opens the root key once and walks that list. A key or value that cannot
 * be opened skips its setting, while a failed write throws and leaves the later ones untouched.
 * The options must be parsed before the call.
 */
#include "linux_install/driver/registration_settings.h"

#include <memory>
#include <string>
#include <vector>

#include "core/common/registry/registry_mounts.h"
#include "core/common/registry/registry_root.h"
#include "core/common/resource/string_resource.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/driver/options.h"

namespace {

// The name and value are borrowed pointers: a string literal and the option's own text, which must
// stay in place until the settings are written.
struct Setting {
    std::u16string key;
    const char16_t* name;
    const char* value;
};

// The brand under which the agent keeps its settings; without a brand text the maker's name
// under which the registry keeps its keys.
std::u16string Brand() {
    const char16_t* brand = Common::FindStringResource("brand_name");
    return brand != nullptr ? brand : Common::Registry::kMakerName;
}

std::vector<Setting> SettingsOfOptions() {
    std::vector<Setting> settings;
    // With no option given the brand is not looked up, and the empty list makes the loop below do
    // nothing.
    if (Options::nimbrel == nullptr && Options::ssl == nullptr && Options::port == nullptr)
        return settings;
    const std::u16string brand = Brand();
    if (Options::nimbrel != nullptr)
        settings.push_back({u"Software\\" + brand + u"\\Morvalint\\Settings\\MachineManager",
                            u"Address_CMS", Options::nimbrel});
    if (Options::ssl != nullptr)
        settings.push_back(
            {u"Software\\" + brand + u"\\Encryption\\Server", u"UseCertificate", Options::ssl});
    if (Options::port != nullptr)
        settings.push_back(
            {u"Software\\Policies\\" + brand + u"\\Agent", u"ServerTCPPort", Options::port});
    return settings;
}

void ThrowIfFailed(const Common::Error& error) {
    if (error.Failed()) throw error;
}

}  // namespace

void SaveRegistrationSettings() {
    const std::vector<Setting> settings = SettingsOfOptions();
    const auto saves = std::make_shared<Common::RegistrySaveStatus>();
    {
        // The root is declared in a scope of its own so that it is released before the save status
        // is read below.
        std::unique_ptr<Common::RegKey> root;
        ThrowIfFailed(Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root, saves));
        for (const Setting& setting : settings) {
            std::unique_ptr<Common::RegKey> key;
            // Any failure to open skips the setting, not just a missing key.
            if (root->OpenSubkey(setting.key.c_str(), key).Failed()) continue;
            std::unique_ptr<Common::RegValue> value;
            if (key->OpenValue(setting.name, value).Failed()) continue;
            ThrowIfFailed(value->SetValue(Common::U16StringFromUtf8(setting.value)));
        }
    }
    // The tree is released: its changed files are saved, or the first failed save says why.
    ThrowIfFailed(saves->GetError());
}
