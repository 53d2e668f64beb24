#include "linux_install/driver/upgrade_tool.h"

#include <memory>

#include "enterprise/tools/upgrade/client/api.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/driver/upgrade_tool_ipc_control.h"
#include "linux_install/engine/console_message.h"
#include "linux_install/engine/installer_log.h"

namespace {

constexpr uint32_t kUpgradingTitle = 4430;     // "Upgrading"
constexpr uint32_t kUpgradingServices = 4431;  // "Upgrading Veltran services..."

struct WindowCloser {
    void operator()(ProgressWindow* window) const { DestroyProgressWindow(window); }
};

// The tool's result, or the error with which it could not be located or started.
Common::Error RunTool(const char* workflow, ProgressWindow* window) {
    EnterpriseUpgrade::UpgradeParameters parameters;
    parameters.workflows.push_back(workflow);
    try {
        std::shared_ptr<EnterpriseUpgrade::UprageToolControl> tool;
        EnterpriseUpgrade::StartUpgradeTool(tool, parameters, CreateUpgradeToolIpcControl(window));
        return tool->Wait();
    } catch (const Common::Error& error) {
        return error;
    }
}

}  // namespace

Common::Error RunUpgradeTool(const char* workflow) {
    InstallerLog::Info("Executing upgrade tool");
    // Closed last: the tool and its reports are gone before the window is.
    const std::unique_ptr<ProgressWindow, WindowCloser> window(
        CreateProgressWindow(ConsoleMessage(kUpgradingTitle), ConsoleMessage(kUpgradingServices)));
    const Common::Error result = RunTool(workflow, window.get());
    // At error level, so that the outcome is logged at every log level.
    if (!result.Failed()) {
        InstallerLog::Error("Upgrade actions successfully executed");
    } else {
        InstallerLog::Error("Executing upgrade tool failed");
        InstallerLog::LogError(result);
    }
    return result;
}
