/*
 * Turns the callbacks of a running upgrade into installer log lines and window percentages. Each
 * callback that logs writes one fixed line, a warning for a skipped action or an issue and info
 * otherwise, then hands its error or details to a shared helper. The progress callback logs
 * nothing. The window pointer is the only state, so no callback depends on an earlier one.
 */
#include "linux_install/driver/upgrade_tool_ipc_control.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "enterprise/common/strings/ascii.h"
#include "linux_install/engine/installer_log.h"

namespace {

using EnterpriseUpgrade::ActionRecord;
using EnterpriseUpgrade::ProgressRecord;

constexpr uint64_t kFullPercent = 100;

// The details as one info line, each UTF-16 unit cut to its low byte.
void LogDetails(const std::u16string& details) {
    const std::unique_ptr<char[]> text = Common::UnicodeToAscii(details.c_str());
    // The text is passed as an argument, so a percent sign in the details is not read as a format.
    InstallerLog::Info("%s", text.get());
}

void LogIfFailed(const Common::Error& error) {
    // Callbacks hand over their error even when it reports success; only a real failure gets a log
    // entry.
    if (error.Failed()) InstallerLog::LogError(error);
}

class UpgradeToolIpcControl : public EnterpriseUpgrade::IpcControl {
public:
    explicit UpgradeToolIpcControl(ProgressWindow* window) : window_(window) {}

    void ReportCompletion(uint32_t, const Common::Error& error) override {
        InstallerLog::Info("Action completion reported");
        LogIfFailed(error);
    }
    void ReportScheduling(const ActionRecord&) override {
        InstallerLog::Info("Action scheduling reported");
    }
    void ReportSchedulingSkipped(const ActionRecord&, const Common::Error& error) override {
        InstallerLog::Warning("Action scheduling skipped");
        LogIfFailed(error);
    }
    void ReportInInterest(const ActionRecord&, const std::u16string& details) override {
        InstallerLog::Info("Action in interest reported");
        LogDetails(details);
    }
    void ReportOutOfInterest(const ActionRecord&, uint32_t, const Common::Error& error) override {
        InstallerLog::Info("Action out of interest reported");
        LogIfFailed(error);
    }
    void ReportProgress(const ActionRecord&, const ProgressRecord& progress) override {
        // Unattended runs have no window to move, and a total of 0 would divide by zero below.
        if (window_ == nullptr || progress.total == 0) return;
        // In 64 bits: current x 100 does not fit 32 bits from 42,949,673 steps on.
        const uint64_t percent = uint64_t{progress.current} * kFullPercent / progress.total;
        // The division rounds down, so 2 of 3 gives 66. A count beyond the total is capped: 150 of
        // 120 gives 125 and is shown as 100.
        SetProgressWindowPercent(window_, static_cast<unsigned>(std::min(percent, kFullPercent)));
    }
    void ReportMessage(const ActionRecord&, const std::u16string& details) override {
        InstallerLog::Info("Action message reported");
        LogDetails(details);
    }
    void ReportIssue(const ActionRecord&, const Common::Error& error) override {
        InstallerLog::Warning("Action issue repoted");
        LogIfFailed(error);
    }

private:
    ProgressWindow* window_;
};

}  // namespace

std::shared_ptr<EnterpriseUpgrade::IpcControl> CreateUpgradeToolIpcControl(ProgressWindow* window) {
    return std::make_shared<UpgradeToolIpcControl>(window);
}
