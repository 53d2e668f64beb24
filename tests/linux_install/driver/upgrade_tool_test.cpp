// The upgrade tool's runner unattended, against a stand-in tool: what it prints, what it logs at
// each log level, and that every outcome comes back as its result.
#include "linux_install/driver/upgrade_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/common/error_text.h"
#include "enterprise/common/strings/utf8.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_log.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/upgrade_tool_stand_in.h"

namespace {

using Lines = std::vector<std::string>;
using test_support::UpgradeToolStandIn;

constexpr char kSource[] = "tests/linux_install/driver/upgrade_tool_test";
constexpr char kSuccess[] = "{\"CtrlType\":1,\"CompletionStatus\":0}";

// A log line and the level it is written at.
struct Logged {
    // A larger number means more detail: a log at level n holds the entries whose level is n or
    // less.
    int level;
    std::string line;
};
using Log = std::vector<Logged>;

// The lines that InstallerLog::LogError writes for `text`, at error level.
void AddErrorText(Log& log, const std::u16string& text) {
    log.push_back({InstallerLog::kError, "Error:"});
    // A text that splits into two lines gives four entries in all: the heading, the two lines and
    // the empty one.
    for (const std::string& line : test_support::SplitLines(Common::MakeUtf8String(text.c_str())))
        log.push_back({InstallerLog::kError, line});
    log.push_back({InstallerLog::kError, ""});
}

// The lines of `log` that a log at `level` holds.
Lines AtLevel(const Log& log, int level) {
    Lines lines;
    for (const Logged& logged : log) {
        if (logged.level <= level) lines.push_back(logged.line);
    }
    return lines;
}

// Each error is used twice: WithPayload sends it through the tool, and GetErrorText gives the
// lines expected in the log. The runner has to restore it from the payload with its text
// unchanged.
Common::Error ToolError(uint32_t code, const char16_t* text) {
    return Common::Error(code, text, COMMON_ERROR_SITE(kSource, "ToolError", 50));
}

// {"CtrlType":<type>,"Action":"a","Workflow":"zvs"<rest>}
std::string Action(int type, const std::string& rest) {
    // `rest` goes in before the closing brace, so it must be empty or start with a comma.
    return "{\"CtrlType\":" + std::to_string(type) + ",\"Action\":\"a\",\"Workflow\":\"zvs\"" +
           rest + "}";
}

// Starts with a comma so that it can follow other fields in the `rest` of Action.
std::string WithPayload(const Common::Error& error) {
    return ",\"ErrorPayload\":\"" + test_support::ErrorPayload(error) + "\"";
}

struct Outcome {
    std::string out;
    Common::Error result;
};

class UpgradeToolRunnerTest : public testing::Test {
protected:
    // As the installer does before any step: its first use logs a line of its own.
    static void SetUpTestSuite() { static_cast<void>(InitTextConverter()); }

    UpgradeToolStandIn& Tool() {
        tools_.push_back(std::make_unique<UpgradeToolStandIn>(
            dir_.Join("tools " + std::to_string(tools_.size()))));
        return *tools_.back();
    }
    void Register(UpgradeToolStandIn& tool, int status) {
        EXPECT_TRUE(test_support::RegisterUpgradeTool(tool.Install(status)));
    }

    Outcome Run() {
        testing::internal::CaptureStdout();
        Outcome outcome;
        outcome.result = RunUpgradeTool("zvs");
        // Captured output is buffered by stdio, so it is flushed before the capture is read.
        fflush(stdout);
        outcome.out = testing::internal::GetCapturedStdout();
        return outcome;
    }

    test_support::FakeDriverScope scope_;
    registry_test::SystemDirectory registry_;
    test_support::TempDir dir_;
    std::vector<std::unique_ptr<UpgradeToolStandIn>> tools_;
};

// One run reports the types 5, 6, 7, 8, 3, 2, 4 and at last 1, and the expected entries keep that
// order. The progress message, type 3, has no entry at any level.
TEST_F(UpgradeToolRunnerTest, EachReportIsLoggedAtItsLevel) {
    const Common::Error skipped = ToolError(0x40011, u"Not found.");
    const Common::Error out_of_interest = ToolError(0x40004, u"Disk is full.");
    const Common::Error issue = ToolError(0x40014, u"Access denied.");
    UpgradeToolStandIn& tool = Tool();
    tool.Out(
        Action(5, "") + Action(6, WithPayload(skipped)) + Action(7, R"(,"Details":"in interest")") +
        Action(8, R"(,"CompletionStatus":2)" + WithPayload(out_of_interest)) +
        Action(3, R"(,"ProgressCurrent":5,"ProgressTotal":10)") +
        Action(2, R"(,"Details":"message \u0416")") + Action(4, WithPayload(issue)) + kSuccess);
    Register(tool, 0);

    Log expected = {{InstallerLog::kInfo, "Executing upgrade tool"},
                    {InstallerLog::kInfo, "Action scheduling reported"},
                    {InstallerLog::kWarning, "Action scheduling skipped"}};
    // The heading above is a warning, but the error's text is at error level: a log that leaves
    // warnings out still holds the text.
    AddErrorText(expected, Common::GetErrorText(skipped));
    expected.push_back({InstallerLog::kInfo, "Action in interest reported"});
    expected.push_back({InstallerLog::kInfo, "in interest"});
    expected.push_back({InstallerLog::kInfo, "Action out of interest reported"});
    AddErrorText(expected, Common::GetErrorText(out_of_interest));
    expected.push_back({InstallerLog::kInfo, "Action message reported"});
    // Each UTF-16 unit of the details is cut to its low byte.
    expected.push_back({InstallerLog::kInfo, "message \x16"});
    expected.push_back({InstallerLog::kWarning, "Action issue repoted"});
    AddErrorText(expected, Common::GetErrorText(issue));
    expected.push_back({InstallerLog::kInfo, "Action completion reported"});
    expected.push_back({InstallerLog::kError, "Upgrade actions successfully executed"});

    // The tool is registered once and started again for each level, so only the log level differs
    // between the rounds.
    for (int level = InstallerLog::kError; level <= InstallerLog::kDebug; ++level) {
        const test_support::LogCapture log(level);
        const Outcome outcome = Run();
        EXPECT_FALSE(outcome.result.Failed()) << "level " << level;
        EXPECT_EQ(outcome.out, "Upgrading\n") << "level " << level;
        EXPECT_EQ(log.Messages(), AtLevel(expected, level)) << "level " << level;
    }
}

TEST_F(UpgradeToolRunnerTest, EveryFailureIsLoggedAndReturned) {
    // Registered but impossible to start, which gives another code than no registration at all.
    const std::string not_a_program = dir_.WriteFile("not-a-program", "data\n");
    struct Case {
        const char* name;
        std::function<void()> seed;
        uint32_t code;
        // kNone expects no completion line, kSucceeded expects the line alone, and kFailed expects
        // the formatted error after it as well.
        enum { kNone, kSucceeded, kFailed } completion;  // the completion message's report
    };
    const Case kCases[] = {
        {"not registered", [] {}, 0x28C0006, Case::kNone},
        {"not a program", [&] { EXPECT_TRUE(test_support::RegisterUpgradeTool(not_a_program)); },
         0x25D0002, Case::kNone},
        {"exit 3 after success",
         [this] {
             // The exit status outweighs the message: success is reported and logged, yet status 3
             // makes the run fail.
             UpgradeToolStandIn& tool = Tool();
             tool.Out(kSuccess);
             Register(tool, 3);
         },
         0x28C0002, Case::kSucceeded},
        {"some actions failed",
         [this] {
             UpgradeToolStandIn& tool = Tool();
             // The reverse case: the tool exits with 0, and the message alone makes the run fail.
             tool.Out("{\"CtrlType\":1,\"CompletionStatus\":1}");
             Register(tool, 0);
         },
         0x28C0004, Case::kFailed},
    };
    for (const Case& c : kCases) {
        // Made before the seed, which registers its tool here; no case finds the tool of the one
        // before it.
        const registry_test::SystemDirectory registry;
        c.seed();
        const test_support::LogCapture log;
        const Outcome outcome = Run();
        EXPECT_EQ(outcome.result.GetCode(), c.code) << c.name;
        // Printed in each case, even when no tool is registered.
        EXPECT_EQ(outcome.out, "Upgrading\n") << c.name;
        Log expected = {{InstallerLog::kInfo, "Executing upgrade tool"}};
        if (c.completion != Case::kNone)
            expected.push_back({InstallerLog::kInfo, "Action completion reported"});
        if (c.completion == Case::kFailed) {
            // The error is logged twice in this case: in this form with the completion report,
            // then as GetErrorText gives it after the line about the failed run.
            std::u16string head;
            Common::FormatErrorInfo(head, outcome.result, true);
            AddErrorText(expected, head);
        }
        expected.push_back({InstallerLog::kError, "Executing upgrade tool failed"});
        AddErrorText(expected, Common::GetErrorText(outcome.result));
        EXPECT_EQ(log.Messages(), AtLevel(expected, InstallerLog::kInfo)) << c.name;
    }
}

}  // namespace
