// What the installer does with the upgrade tool's reports: each is logged, and progress moves
// the run's progress window. The reports run on the tool's output pump while the main thread
// waits for the tool; the progress report is the only one that draws.
#pragma once

#include <memory>

#include "enterprise/tools/upgrade/client/api.h"
#include "linux_install/driver/registration_services.h"

// `window` (null in unattended runs) is not owned and outlives the control.
std::shared_ptr<EnterpriseUpgrade::IpcControl> CreateUpgradeToolIpcControl(ProgressWindow* window);
