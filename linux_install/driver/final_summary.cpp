/*
 * Turns the run's result into one text and shows it either in a newt window or on standard output.
 * ComposeText reads the shared status word and the two detection flags, so the summary has to come
 * after the steps that write them. It builds the complete text before ShowFinalSummary looks at
 * TextUiActive, which gives both outputs the same wording. The window blocks until its button is
 * taken.
 */
#include "linux_install/driver/final_summary.h"

#include <cstdio>
#include <string>

#include "linux_install/driver/install_status.h"
#include "linux_install/driver/newt_values.h"
#include "linux_install/driver/newt_variadic.h"
#include "linux_install/driver/service_control.h"
#include "linux_install/driver/text_ui.h"
#include "linux_install/driver/text_ui_labels.h"
#include "linux_install/engine/console_message.h"

namespace {

constexpr uint32_t kMsgSuccess = 2294;
constexpr uint32_t kMsgFirewallWarning = 2295;
constexpr uint32_t kMsgR1softWarning = 2296;
constexpr uint32_t kMsgSeeHowto = 2297;
constexpr uint32_t kMsgProblems = 2298;
constexpr uint32_t kMsgVirtualizationUnsupported = 2299;
constexpr uint32_t kMsgNotRegistered = 2300;
constexpr uint32_t kMsgModuleNotLoaded = 2303;
constexpr uint32_t kMsgModuleNotBuilt = 2311;
constexpr uint32_t kMsgTitle = 2596;

// Bits start set and are cleared on failure, so a zero bit is the failed case.
bool Failed(uint32_t bit) { return (InstallStatus & bit) == 0; }

std::string ComposeText() {
    using namespace InstallStatusBit;
    std::string text;
    if (InstallStatus == kInstallStatusAllDone) {
        text = ConsoleMessage(kMsgSuccess);
    } else {
        text = ConsoleMessage(kMsgProblems);
        const struct {
            uint32_t bit;
            const char* name;
        } kServices[] = {{kAgentStarted, "veltran_agent"},
                         {kZvsStarted, "veltran_zvs"},
                         {kRsmStarted, "veltran_rsm"}};
        // Failed services come first, then failed steps, each in table order. With InstallStatus
        // 0xFFFFFFDB, bits 0x4 and 0x20 are clear, so the text gets the module-not-loaded message
        // and then the not-registered one.
        for (const auto& service : kServices) {
            if (Failed(service.bit)) text += FailedServiceText(service.name);
        }
        const struct {
            uint32_t bit;
            uint32_t message;
        } kSteps[] = {{kSnapshotModuleBuilt, kMsgModuleNotBuilt},
                      {kSnapshotModuleLoaded, kMsgModuleNotLoaded},
                      {kRegistered, kMsgNotRegistered},
                      {kVirtualizationSupported, kMsgVirtualizationUnsupported}};
        for (const auto& step : kSteps) {
            if (Failed(step.bit)) text += ConsoleMessage(step.message);
        }
        text += ConsoleMessage(kMsgSeeHowto);
    }
    // The detection ran only once the agent was running.
    if (!Failed(kAgentStarted)) {
        if (firewallDetected) text += std::string("\n") + ConsoleMessage(kMsgFirewallWarning);
        if (r1softDetected) text += std::string("\n") + ConsoleMessage(kMsgR1softWarning);
    }
    return text;
}

void ShowSummaryWindow(const std::string& text) {
    const int columns = GetScreenColumns();
    const int rows = GetScreenRows();
    // Multiplying before dividing matters, because 60 / 80 alone is 0 in integers. An 80 by 24
    // screen passes 77, 13, 60 and 18.
    newtComponent box = CreateScrollableTextbox(text.c_str(), columns - 3, rows - 11,
                                                columns * 60 / 80, rows * 18 / 24);
    newtComponent exit = nullptr;
    newtGrid buttons =
        newtButtonBar(const_cast<char*>(ConsoleMessage(TextUiLabel::kExit)), &exit, nullptr);
    newtGrid grid = newtCreateGrid(1, 3);
    newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, box, 0, 0, 0, 0, Newt::kAnchorLeft, 0);
    newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID, buttons, 0, 1, 0, 0, 0, Newt::kGridFlagGrowX);
    newtComponent form = newtForm(nullptr, nullptr, 0);
    newtGridWrappedWindow(grid, const_cast<char*>(ConsoleMessage(kMsgTitle)));
    newtGridAddComponentsToForm(grid, form, 1);
    // Frees the grid and its button subgrid but not the components, which the form now holds and
    // newtFormDestroy releases.
    newtGridFree(grid, 1);
    // As in every dialog, Enter takes the button; Tab reaches the text to scroll it.
    newtFormSetCurrent(form, exit);
    RunFormUntilButton(form, exit, nullptr);
    newtFormDestroy(form);
    newtPopWindow();
}

}  // namespace

void ShowFinalSummary() {
    const std::string text = ComposeText();
    if (!TextUiActive) {
        puts(text.c_str());
        return;
    }
    ShowSummaryWindow(text);
}
