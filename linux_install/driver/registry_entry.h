// The registry roots that the "reg-value" entries of features name (RegistryEntry itself is
// declared in engine_services.h).
#pragma once

#include <memory>
#include <string>

#include "core/common/registry/reg_key.h"
#include "core/common/registry/save_status.h"

// "LOCAL_MACHINE" opens HKEY_LOCAL_MACHINE, any other text HKEY_CURRENT_USER; the saves of the
// tree report to `saves`. Throws the registry's Common::Error.
std::unique_ptr<Common::RegKey> OpenRegistryRootByName(
    const std::u16string& root, std::shared_ptr<Common::RegistrySaveStatus> saves = nullptr);
