// The upgrade-tool client against a stand-in tool: found through a private registry, run
// without a shell, its stream read while it runs and its exit turned into one error.
#include "enterprise/tools/upgrade/client/api.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/common/registry/registry_helpers.h"
#include "core/common/registry/registry_root.h"
#include "enterprise/common/child_process/child_process_errors.h"
#include "enterprise/common/file_utils/os_path.h"
#include "tests/core/common/registry/registry_test_root.h"
#include "tests/enterprise/tools/upgrade/client/recording_ipc.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upgrade_tool_stand_in.h"

namespace {

using EnterpriseUpgrade::UpgradeParameters;
using EnterpriseUpgrade::UprageToolControl;
using test_support::UpgradeToolStandIn;
using upgrade_test::Codes;
using upgrade_test::RecordingIpcControl;
using Lines = std::vector<std::string>;

constexpr char kSource[] = "tests/enterprise/tools/upgrade/client/api_test";
constexpr char kSuccess[] = "{\"CtrlType\":1,\"CompletionStatus\":0}";
constexpr char kSomeFailed[] = "{\"CtrlType\":1,\"CompletionStatus\":1}";

UpgradeParameters Workflow(const std::string& workflow) {
    UpgradeParameters parameters;
    parameters.workflows = {workflow};
    return parameters;
}

// A named parameter of the chain's exit details, or "(no exit details)".
std::string ExitDetail(const Common::Error& error, const char* name) {
    // The exit details come last when another error precedes them, as in 28C0004>28C0002, so the
    // search walks on from the head until it meets their code.
    for (const Common::ErrorInfo* record = error.GetHead(); record; record = record->next) {
        if (record->code != EnterpriseUpgrade::kErrorAtExitDetails) continue;
        // The exit code is held as narrow text and the standard error as wide text, so a null
        // narrow parameter leads to the wide one. "(none)" means the record is there without that
        // name.
        if (const char* narrow = record->ops->GetNarrowParameter(record, name)) return narrow;
        const char16_t* wide = record->ops->GetWideParameter(record, name);
        return wide ? Common::MakeUtf8String(wide) : "(none)";
    }
    return "(no exit details)";
}

struct ToolRun {
    std::shared_ptr<RecordingIpcControl> ipc = std::make_shared<RecordingIpcControl>();
    Common::Error result;
};

class UpgradeToolClientTest : public testing::Test {
protected:
    // A stand-in in a folder of its own, registered as the tool.
    UpgradeToolStandIn& Tool(const std::string& name = "upgrade-tool") {
        tools_.push_back(std::make_unique<UpgradeToolStandIn>(
            dir_.Join("tools " + std::to_string(tools_.size())), name));
        return *tools_.back();
    }
    // Installs the stand-in; its path.
    std::string Register(UpgradeToolStandIn& tool, int status) {
        const std::string path = tool.Install(status);
        EXPECT_TRUE(test_support::RegisterUpgradeTool(path));
        return path;
    }

    // Runs the registered tool to its end. The tests read the recorder without a lock once this
    // returns, so the client must have delivered its reports before Wait returns. An error thrown
    // by StartUpgradeTool passes through.
    ToolRun Start(const UpgradeParameters& parameters = Workflow("zvs")) {
        ToolRun run;
        std::shared_ptr<UprageToolControl> control;
        EnterpriseUpgrade::StartUpgradeTool(control, parameters, run.ipc);
        run.result = control->Wait();
        return run;
    }

    registry_test::SystemDirectory registry_;
    test_support::TempDir dir_;
    std::vector<std::unique_ptr<UpgradeToolStandIn>> tools_;
};

// The banner is dropped, and the two objects follow each other without a separator. The details
// decode to x}"y, so neither the brace nor the escaped quote inside the string may end the first
// object.
TEST_F(UpgradeToolClientTest, TheStreamGivesTheSameReportsAtOnceAndByteByByte) {
    const std::string bytes =
        "banner\n{\"CtrlType\":2,\"Action\":\"a\",\"Workflow\":\"w\",\"Details\":\"x}\\\"y\"}" +
        std::string(kSuccess);
    for (const bool bytewise : {false, true}) {
        UpgradeToolStandIn& tool = Tool();
        if (bytewise) {
            tool.OutByteByByte(bytes);
        } else {
            tool.Out(bytes);
        }
        Register(tool, 0);
        const ToolRun run = Start();
        EXPECT_EQ(run.ipc->reports, (Lines{"message a/w x}\"y", "completion 0 -"}))
            << (bytewise ? "byte by byte" : "at once");
        EXPECT_EQ(Codes(run.result), "-");
    }
}

// Exit status 0 with success as the last completion gives the empty error. Otherwise the exit
// details end the chain, and the last completion's error goes before them, or 28C0005 if no
// completion came. After a success there is nothing to put in front, so exit 3 gives 28C0002
// alone.
TEST_F(UpgradeToolClientTest, WaitTurnsTheExitAndTheLastCompletionIntoOneError) {
    const Common::Error failure(0x40004, u"Disk is full.", COMMON_ERROR_SITE(kSource, "Wait", 98));
    const std::string failed = "{\"CtrlType\":1,\"CompletionStatus\":2,\"ErrorPayload\":\"" +
                               test_support::ErrorPayload(failure) + "\"}";
    struct Case {
        const char* name;
        std::string out;
        std::string err;
        int status;
        std::string codes;
        std::string exit_code;
        std::string standard_error;
    };
    // Line ends are cut from the end of the standard error, "a\r\nb\n\n" becoming "a\r\nb", but a
    // text of nothing else, "\r\n", is kept. A completion of status 2 without a payload is
    // dropped, so the status 1 before it still decides the result.
    const Case kCases[] = {
        {"success", kSuccess, "a warning\n", 0, "-", "(no exit details)", "(no exit details)"},
        {"exit 0 without a completion", "", "", 0, "28C0005>28C0002", "0", "<none>"},
        {"exit 3 after success", kSuccess, "word\n", 3, "28C0002", "3", "word"},
        {"some actions failed", kSomeFailed, "", 0, "28C0004>28C0002", "0", "<none>"},
        {"some actions failed, exit 4", kSomeFailed, "", 4, "28C0004>28C0002", "4", "<none>"},
        {"interrupted", "{\"CtrlType\":1,\"CompletionStatus\":3}", "", 0, "28C0003>28C0002", "0",
         "<none>"},
        {"failed with its error", failed, "", 1, "40004>28C0002", "1", "<none>"},
        {"a failure without its error changes nothing",
         std::string(kSomeFailed) + "{\"CtrlType\":1,\"CompletionStatus\":2}", "", 0,
         "28C0004>28C0002", "0", "<none>"},
        {"the last completion counts", std::string(kSomeFailed) + kSuccess, "", 0, "-",
         "(no exit details)", "(no exit details)"},
        {"only line ends on standard error", kSuccess, "\r\n", 1, "28C0002", "1", "\r\n"},
        {"line ends inside are kept", kSuccess, "a\r\nb\n\n", 1, "28C0002", "1", "a\r\nb"},
    };
    for (const Case& c : kCases) {
        UpgradeToolStandIn& tool = Tool();
        tool.Err(c.err).Out(c.out);
        Register(tool, c.status);
        const ToolRun run = Start();
        EXPECT_EQ(Codes(run.result), c.codes) << c.name;
        EXPECT_EQ(ExitDetail(run.result, "ExitCode"), c.exit_code) << c.name;
        EXPECT_EQ(ExitDetail(run.result, "Stderr"), c.standard_error) << c.name;
    }
}

TEST_F(UpgradeToolClientTest, TheCommandLineIsThePathAndTheOptionsWithoutAShell) {
    // A shell would split this name at its blanks, strip its quotes, run $(agent) and stop at the
    // semicolon. The first argument must equal the path unchanged.
    UpgradeToolStandIn& tool = Tool("upgrade \"tool\" 'of' $(agent);");
    tool.Out(kSuccess);
    const std::string path = Register(tool, 0);
    UpgradeParameters all;
    all.workflows = {"zvs", "qsn \u0416"};
    all.stage = "post install";
    // The largest gate must come out as 18446744073709551615; a signed conversion on the way would
    // print -1.
    all.logging_gate = UINT64_MAX;
    UpgradeParameters gate_only = Workflow("qrsm");
    gate_only.logging_gate = 7;
    struct Case {
        UpgradeParameters parameters;
        Lines arguments;  // after the path
    };
    // Workflows come first in the order of their list, then the stage, then the logging gate. What
    // is not set adds no argument, so default parameters leave the path alone.
    const Case kCases[] = {
        {Workflow("zvs"), {"--workflow=zvs"}},
        {all,
         {"--workflow=zvs", "--workflow=qsn \u0416", "--stage=post install",
          "--logging-gate=18446744073709551615"}},
        {gate_only, {"--workflow=qrsm", "--logging-gate=7"}},
        {UpgradeParameters(), {}},
    };
    for (const Case& c : kCases) {
        const ToolRun run = Start(c.parameters);
        EXPECT_EQ(Codes(run.result), "-");
        const std::vector<Lines> calls = tool.Calls();
        ASSERT_FALSE(calls.empty());
        Lines expected = {path};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(calls.back(), expected);
    }
}

TEST_F(UpgradeToolClientTest, SixMebibytesOnEachStreamAreReadWhole) {
    // 6 << 20 is 6291456 bytes, far more than a pipe holds, so the tool can finish only if the
    // client keeps reading both streams while it runs.
    const size_t size = 6 << 20;
    UpgradeToolStandIn& tool = Tool();
    // Standard error first: a client that read its streams one after the other would block.
    tool.Err(std::string(size, 'e') + "\n")
        .Out("{\"CtrlType\":2,\"Action\":\"a\",\"Workflow\":\"w\",\"Details\":\"" +
             std::string(size, 'd') + "\"}" + kSuccess);
    // The status must not be 0: after a success with exit 0 the result would be empty and carry no
    // standard error to compare.
    Register(tool, 3);
    const ToolRun run = Start();
    EXPECT_EQ(Codes(run.result), "28C0002");
    EXPECT_EQ(ExitDetail(run.result, "Stderr"), std::string(size, 'e'));
    ASSERT_EQ(run.ipc->details.size(), 1u);
    EXPECT_EQ(run.ipc->details[0], std::u16string(size, u'd'));
}

TEST_F(UpgradeToolClientTest, AToolThatCannotBeFoundOrStartedIsThrown) {
    // This file exists, so the lookup succeeds and the error comes from the start itself: its
    // chain begins with 25D0002, not with the lookup's 28C0006.
    const std::string plain_file = dir_.WriteFile("not-a-program", "data\n");
    struct Case {
        const char* name;
        std::function<void()> seed;
        std::string codes;
    };
    const Case kCases[] = {
        {"no key", [] {}, "28C0006>BE0081"},
        {"no value",
         [] {
             ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE,
                                                   u"Software\\Veltran\\UpgradeTool", u"other",
                                                   std::u16string(u"/bin/true"))
                              .Failed());
         },
         "28C0006>BE0082"},
        {"a number",
         [] {
             ASSERT_FALSE(Common::RegistrySetValue(Common::HKEY_LOCAL_MACHINE,
                                                   u"Software\\Veltran\\UpgradeTool", u"executable",
                                                   uint32_t{1})
                              .Failed());
         },
         "28C0006>BE0083"},
        {"no file", [this] { ASSERT_TRUE(test_support::RegisterUpgradeTool(dir_.Join("gone"))); },
         "28C0006>25E0002"},
        {"a file that cannot run",
         [&] { ASSERT_TRUE(test_support::RegisterUpgradeTool(plain_file)); }, "25D0002"},
    };
    for (const Case& c : kCases) {
        // A fresh registry for each case, made before its seed runs, so that "no value" or "a
        // number" does not depend on what an earlier case stored.
        const registry_test::SystemDirectory registry;
        c.seed();
        auto ipc = std::make_shared<RecordingIpcControl>();
        std::shared_ptr<UprageToolControl> control;
        try {
            EnterpriseUpgrade::StartUpgradeTool(control, Workflow("zvs"), ipc);
            ADD_FAILURE() << c.name << ": started";
        } catch (const Common::Error& error) {
            const std::string codes = Codes(error);
            // Just the beginning of the chain is compared, so further causes may follow it. A
            // chain shorter than expected is compared whole and fails.
            EXPECT_EQ(codes.substr(0, c.codes.size()), c.codes) << c.name << ": " << codes;
        }
        EXPECT_EQ(control, nullptr) << c.name;
        EXPECT_TRUE(ipc->reports.empty()) << c.name;
    }
}

TEST_F(UpgradeToolClientTest, TerminateEndsTheToolAndNothingElse) {
    UpgradeToolStandIn& tool = Tool();
    // The file is never created, so the tool is still waiting when Terminate is called and has
    // sent no completion.
    tool.WaitForFile(dir_.Join("never"));
    Register(tool, 0);
    auto ipc = std::make_shared<RecordingIpcControl>();
    std::shared_ptr<UprageToolControl> control;
    EnterpriseUpgrade::StartUpgradeTool(control, Workflow("zvs"), ipc);
    EXPECT_EQ(control->Terminate(), 0);
    const Common::Error result = control->Wait();
    // Without a completion the chain starts with 28C0005, as for a tool that exits silently. The
    // exit code -1 stands for an end by signal.
    EXPECT_EQ(Codes(result), "28C0005>28C0002");
    EXPECT_EQ(ExitDetail(result, "ExitCode"), "-1");
    // Once waited for, the tool has no process id left: nothing is signalled.
    errno = 0;
    EXPECT_EQ(control->Terminate(), -1);
    // errno was cleared before the call, so ESRCH can only come from this second Terminate.
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
