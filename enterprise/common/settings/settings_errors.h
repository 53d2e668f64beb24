// Error codes of the settings (facility 0x278).
#pragma once

#include <cstdint>

namespace Settings {

// A settings source is asked while there is none.
constexpr uint32_t kSettingsErrorNotInitialized = 0x2780001;
// A settings path that names no registry value.
constexpr uint32_t kSettingsErrorWrongPath = 0x278000E;

}  // namespace Settings
