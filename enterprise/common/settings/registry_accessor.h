// Settings stored as string values below HKEY_LOCAL_MACHINE of the registry: all names of a
// settings path but the last are the key path, the last is the value name
// ("Software/Veltran/Keepwell/Settings/ZVSHttpPort" is the value "ZVSHttpPort" of the key
// Software\Veltran\Keepwell\Settings). Nothing is cached: each call opens the registry afresh.
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"
#include "enterprise/common/settings/accessor.h"

namespace Settings {

class RegistryAccessor : public Accessor {
public:
    // The registry's errors come back unchanged (0xBE0083 for a value that is no string).
    Common::Error Get(const std::string& path, std::u16string& value) override;
    // Writes a "TString" value, creating the missing keys.
    Common::Error Set(const std::string& path, const std::u16string& value) override;
};

std::shared_ptr<RegistryAccessor> MakeRegistryAccessor();

// Splits a settings path into the key path (the names joined by '\') and the value name. A path
// of one name, or with an empty key path or an empty value name, is 0x278000E "Tagpath '{0}'
// is wrong." showing the path; the outputs are unchanged then.
Common::Error ParseRegistryFormat(const std::string& path, std::string& key_path,
                                  std::string& value_name);

}  // namespace Settings
