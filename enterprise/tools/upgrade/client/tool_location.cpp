/*
 * Looks up the upgrade tool's path in a machine-wide registry value named by two string resources,
 * and turns any Common::Error on the way into one client error that keeps the original as its
 * cause.
 */
#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "core/common/resource/string_resource.h"
#include "enterprise/common/file_utils/os_path.h"
#include "enterprise/tools/upgrade/client/api.h"

namespace EnterpriseUpgrade {

std::u16string GetUpgradeToolFullPath() {
    try {
        const std::u16string key = Common::GetStringResource("upgrade_root_regkey");
        const std::u16string name = Common::GetStringResource("upgrade_executable_regvalue");
        std::u16string path;
        const Common::Error error =
            Common::RegistryReadValue(Common::HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), path);
        // Thrown into the handler below, so a failed read is wrapped like an error thrown by the
        // calls around it.
        if (error.Failed()) throw error;
        return Common::StatFile(path).FullPath;
    } catch (const Common::Error& cause) {
        throw MakeUpgradeError(kErrorCannotResolveLocation,
                               COMMON_ERROR_SITE(kApiSource, "GetUpgradeToolFullPath", 20))
            .SetCause(cause);
    }
}

}  // namespace EnterpriseUpgrade
