// The upgrade tool's runner in the wizard, on Debian's newt in a real terminal: screens_helper
// runs it in a tmux pane of 80 x 24 against a stand-in tool that waits for the test between
// its messages; the runner's log tells the test when the messages before a wait are handled.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_pane.h"
#include "tests/support/upgrade_tool_stand_in.h"

namespace {

using test_support::TmuxPane;
using test_support::UpgradeToolStandIn;

constexpr char kWindowText[] = "Upgrading Veltran services...";

std::string Progress(uint32_t current, uint32_t total) {
    return "{\"CtrlType\":3,\"Action\":\"a\",\"Workflow\":\"zvs\",\"ProgressCurrent\":" +
           std::to_string(current) + ",\"ProgressTotal\":" + std::to_string(total) + "}";
}

// A message whose details line tells the test that everything before it was handled.
std::string Mark(const std::string& details) {
    return "{\"CtrlType\":2,\"Action\":\"a\",\"Workflow\":\"zvs\",\"Details\":\"" + details + "\"}";
}

bool Shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

class UpgradeToolScreenTest : public testing::Test {
protected:
    UpgradeToolScreenTest() : tool_(dir_.Join("tool")) {}

    // The runner in its pane, with the stand-in registered, which ends with `status`.
    std::unique_ptr<TmuxPane> Start(int status) {
        EXPECT_TRUE(test_support::RegisterUpgradeTool(tool_.Install(status)));
        return StartOver(registry_.path());
    }
    // The runner in its pane, over the registry in `registry_dir`.
    std::unique_ptr<TmuxPane> StartOver(const std::string& registry_dir) {
        auto pane = std::make_unique<TmuxPane>(
            std::vector<std::string>{test_support::HelperPath("screens_helper"), Result(),
                                     "upgrade-tool", registry_dir, Log()},
            80, 24,
            std::map<std::string, std::string>{{"LANG", "C.UTF-8"},
                                               {"LC_ALL", "C.UTF-8"},
                                               {"VELTRAN_TEST_I18N", dir_.Join("no-i18n")}});
        EXPECT_TRUE(pane->started()) << pane->error();
        return pane;
    }
    // Lets the stand-in go on past its wait for `name`.
    void Go(const std::string& name) { dir_.WriteFile(name, ""); }
    std::string Gate(const std::string& name) const { return dir_.Join(name); }

    // Waits until the runner's log holds `text`.
    bool Logged(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(TmuxPane::kWaitMilliseconds);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(Log(), std::ios::binary);
            const std::string log((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
            if (Shows(log, text)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Once the run has returned: the window is gone; then the code of the run's error.
    std::string Finish(const TmuxPane& pane) const {
        EXPECT_TRUE(pane.WaitForText("step 1")) << pane.Screen();
        EXPECT_FALSE(Shows(pane.Screen(), kWindowText)) << pane.Screen();
        pane.SendKeys({"x"});
        const int status = pane.WaitForExit();
        EXPECT_EQ(status, 0) << pane.Screen();
        return status == 0 ? test_support::ReadFileOrDie(Result()) : "(still running)";
    }

    std::string Result() const { return dir_.Join("result"); }
    std::string Log() const { return dir_.Join("log"); }

    registry_test::SystemDirectory registry_;
    test_support::TempDir dir_;
    UpgradeToolStandIn tool_;
};

TEST_F(UpgradeToolScreenTest, ProgressMovesTheWindowOnlyForward) {
    tool_.Out(Progress(5, 10))
        .WaitForFile(Gate("lower"))
        .Out(Progress(3, 0) + Progress(3, 10) + Mark("lower handled"))
        .WaitForFile(Gate("large"))
        // 6,000,000,000 steps of 10,000,000,000 in 32 bits would show 17 %.
        .Out(Progress(60000000, 100000000) + Mark("large handled"))
        .WaitForFile(Gate("end"))
        .Out("{\"CtrlType\":1,\"CompletionStatus\":0}");
    const std::unique_ptr<TmuxPane> pane = Start(0);
    EXPECT_TRUE(pane->WaitForText(" 50%")) << pane->Screen();
    const std::string first = pane->Screen();
    EXPECT_TRUE(Shows(first, "\u2524 Upgrading \u251c")) << first;  // the title
    EXPECT_TRUE(Shows(first, kWindowText)) << first;

    Go("lower");
    ASSERT_TRUE(Logged("lower handled"));
    const std::string unchanged = pane->Screen();
    EXPECT_TRUE(Shows(unchanged, " 50%")) << unchanged;

    Go("large");
    ASSERT_TRUE(Logged("large handled"));
    EXPECT_TRUE(pane->WaitForText(" 60%")) << pane->Screen();

    Go("end");
    EXPECT_EQ(Finish(*pane), "0x0");
}

TEST_F(UpgradeToolScreenTest, TheWindowIsGoneAfterAFailureToo) {
    // The tool shows its window, then fails.
    tool_.Out(Progress(1, 2)).WaitForFile(Gate("end")).Out("{\"CtrlType\":1}");
    const std::unique_ptr<TmuxPane> failing = Start(3);
    EXPECT_TRUE(failing->WaitForText(" 50%")) << failing->Screen();
    Go("end");
    EXPECT_EQ(Finish(*failing), "0x28C0002");

    // No tool registered: the window closes without a tool ever starting.
    const test_support::TempDir empty_registry;
    const std::unique_ptr<TmuxPane> missing = StartOver(empty_registry.path());
    EXPECT_EQ(Finish(*missing), "0x28C0006");
}

}  // namespace
