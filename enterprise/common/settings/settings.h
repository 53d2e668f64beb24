// The settings facade: reads a setting by a path such as
// "Software/Veltran/Keepwell/Settings/ZVSHttpPort" ('\' separates too) from the sources it
// holds, asked in order; the registry is the one source, added by Initialize. One per process,
// used from the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/common/error.h"

namespace Settings {

// Adds the registry source. Returns the error's code and fills `error` (always success).
uint32_t Initialize(Common::Error& error);

// Drops every source; the sources are destroyed outside the facade's lock.
void Uninitialize();

// The first answer of the sources in order; the last source's error when none answers, the
// error 0x2780001 when there is no source (before Initialize, after Uninitialize). Returns the
// error's code and fills `error`; `value` is set only on success.
uint32_t Get(const std::string& path, std::u16string& value, Common::Error& error);

}  // namespace Settings
