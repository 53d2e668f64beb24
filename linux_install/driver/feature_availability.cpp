// Which features may be offered or installed in this run.
#include <unistd.h>

#include "linux_install/driver/distro_rules.h"
#include "linux_install/driver/engine_services.h"
#include "linux_install/driver/virtualization_platform.h"
#include "linux_install/engine/system_paths.h"

bool IsFeatureAvailable(const std::string& feature_id, const InstallMode& mode) {
    if (!mode.IsFeatureAllowed(feature_id)) return false;
    if (feature_id == "Tollivane")
        return DistroFlags(LV_VIRTUOZZO) && !CheckVirtualizationPlatform();
    // The agent for databases needs a database on a fresh install; an upgrade keeps it.
    if (feature_id == "OracleAgentFeature")
        return mode.IsUpgrade() || access(SystemPath("/etc/oratab").c_str(), F_OK) == 0;
    return true;
}
