// The dispatch of the upgrade tool's messages: which JSON objects become which report, with
// which fields, and which are dropped without a trace.
#include "enterprise/tools/upgrade/client/ipc_bridge.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "core/common/error_text.h"
#include "enterprise/tools/upgrade/client/upgrade_errors.h"
#include "tests/enterprise/tools/upgrade/client/recording_ipc.h"
#include "tests/support/upgrade_tool_stand_in.h"

namespace {

using upgrade_test::RecordingIpcControl;
using upgrade_test::RecordingTrap;
using Lines = std::vector<std::string>;

constexpr char kSource[] = "tests/enterprise/tools/upgrade/client/ipc_bridge_test";

// An error of three records, one with parameters, as another process would send it.
Common::Error ChainFromTheTool(const std::u16string& detail = u"disk \u0416 full") {
    // The records end up as 28C0002>40004>FFF1: the exit details with their parameters, the disk
    // error as their cause, and the record of ENOSPC below it. A test can lengthen the detail to
    // change the size of the encoded payload.
    return EnterpriseUpgrade::MakeExitDetails(7, detail,
                                              COMMON_ERROR_SITE(kSource, "ChainFromTheTool", 26))
        .SetCause(Common::Error(0x40004, u"Disk is full.",
                                COMMON_ERROR_SITE(kSource, "ChainFromTheTool", 28))
                      .AddPosixError(ENOSPC));
}

struct Dispatched {
    Lines reports;
    Lines completions;
    std::vector<Common::Error> errors;
};

// Sends one message through a new bridge with new recorders, so nothing carries over between
// cases. The text must be valid JSON, since the cases are about the fields and not about parsing.
Dispatched Dispatch(const std::string& json) {
    Json::Value message;
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    EXPECT_TRUE(reader->parse(json.data(), json.data() + json.size(), &message, nullptr)) << json;
    auto control = std::make_shared<RecordingIpcControl>();
    RecordingTrap trap;
    // The bridge gets a plain pointer to the trap, which is therefore declared first and destroyed
    // after the bridge.
    EnterpriseUpgrade::IpcBridge bridge(control, &trap);
    bridge.OnMessage(message);
    // The recorders are read right after OnMessage, so the bridge has to report before that call
    // returns.
    return {control->reports, trap.completions, control->errors};
}

// {"CtrlType":<type>,"Action":"a","Workflow":"w"<rest>}
std::string Action(int type, const std::string& rest = "") {
    // The rest must be empty or begin with a comma, as it is pasted in right after the workflow.
    return "{\"CtrlType\":" + std::to_string(type) + ",\"Action\":\"a\",\"Workflow\":\"w\"" + rest +
           "}";
}

// A completion reaches both the control and the trap with the same error; the other kinds reach
// the control alone. A message that lacks a required field, or has it with an unusable value,
// gives no report at all instead of a partial one.
TEST(UpgradeIpcBridgeTest, EachKindReportsWithItsRequiredFields) {
    const std::string payload = test_support::ErrorPayload(ChainFromTheTool());
    const std::string with_payload = ",\"ErrorPayload\":\"" + payload + "\"";
    const std::string chain = "28C0002>40004>FFF1";
    struct Case {
        std::string json;
        Lines reports;
        Lines completions;  // what reached the trap
    };
    // A completion status that is missing or a string counts as 0. Status 1 and 3 bring errors of
    // their own, while 2 needs a payload that decodes to an error. Progress counts must fit 32
    // bits: 4294967296 is one too many. The payload is required for kind 4 but optional for kind
    // 6, where "-" shows its absence. Kind 8 takes status 0 without a payload and 2 with one, but
    // not 3.
    const Case kCases[] = {
        // 1: completion.
        {R"({"CtrlType":1})", {"completion 0 -"}, {"-"}},
        {R"({"CtrlType":1,"CompletionStatus":0})", {"completion 0 -"}, {"-"}},
        {R"({"CtrlType":1,"CompletionStatus":"1"})", {"completion 0 -"}, {"-"}},
        {R"({"CtrlType":1,"CompletionStatus":1})", {"completion 1 28C0004"}, {"28C0004"}},
        {R"({"CtrlType":1,"CompletionStatus":3})", {"completion 3 28C0003"}, {"28C0003"}},
        {R"({"CtrlType":1,"CompletionStatus":2)" + with_payload + "}",
         {"completion 2 " + chain},
         {chain}},
        {R"({"CtrlType":1,"CompletionStatus":2})", {}, {}},
        {R"({"CtrlType":1,"CompletionStatus":2,"ErrorPayload":"bm90IGFuIGVycm9y"})", {}, {}},
        {R"({"CtrlType":1,"CompletionStatus":2,"ErrorPayload":"*"})", {}, {}},
        {R"({"CtrlType":1,"CompletionStatus":7})", {}, {}},
        {R"({"CtrlType":1,"CompletionStatus":-1})", {}, {}},
        // 2 to 8: an action and the kind's fields.
        {Action(2, R"(,"Details":"x}\"y")"), {"message a/w x}\"y"}, {}},
        {Action(2), {}, {}},
        {Action(3, R"(,"ProgressCurrent":5,"ProgressTotal":10)"), {"progress a/w 5/10"}, {}},
        {Action(3, R"(,"ProgressCurrent":5,"ProgressTotal":"10")"), {}, {}},
        {Action(3, R"(,"ProgressCurrent":5,"ProgressTotal":4294967296)"), {}, {}},
        {Action(4, with_payload), {"issue a/w " + chain}, {}},
        {Action(4), {}, {}},
        {Action(5), {"scheduling a/w"}, {}},
        {Action(5, R"(,"Unknown":[1,{}])"), {"scheduling a/w"}, {}},
        {R"({"CtrlType":5,"Action":"a"})", {}, {}},
        {R"({"CtrlType":5,"Workflow":"w"})", {}, {}},
        {Action(6), {"skipped a/w -"}, {}},
        {Action(6, with_payload), {"skipped a/w " + chain}, {}},
        {Action(7, R"(,"Details":"\u0416")"), {"interest a/w \u0416"}, {}},
        {Action(7), {}, {}},
        {Action(8, R"(,"CompletionStatus":0)"), {"out a/w 0 -"}, {}},
        {Action(8, R"(,"CompletionStatus":2)" + with_payload), {"out a/w 2 " + chain}, {}},
        {Action(8, R"(,"CompletionStatus":3)"), {}, {}},
        {Action(8), {}, {}},
        // Texts are what the JSON library converts to text.
        {R"({"CtrlType":2,"Action":12,"Workflow":true,"Details":null})", {"message 12/true "}, {}},
        {R"({"CtrlType":2,"Action":{},"Workflow":"w","Details":"d"})", {}, {}},
        // Kinds that do not exist.
        {Action(9), {}, {}},
        {Action(0), {}, {}},
        {R"({"CtrlType":"1"})", {}, {}},
        {R"({"CompletionStatus":0})", {}, {}},
    };
    // Both lists are compared even where they are empty, which is what proves that a message was
    // dropped.
    for (const Case& c : kCases) {
        const Dispatched dispatched = Dispatch(c.json);
        EXPECT_EQ(dispatched.reports, c.reports) << c.json;
        EXPECT_EQ(dispatched.completions, c.completions) << c.json;
    }
}

TEST(UpgradeIpcBridgeTest, APayloadArrivesWholeOnlyInPaddedStandardBase64) {
    // One of three lengths in a row leaves the last group of the encoding incomplete.
    std::u16string detail = u"disk full";
    while (test_support::ErrorPayload(ChainFromTheTool(detail)).back() != '=') detail += u'!';
    // Built again from the final detail, so that the payload below and the chain compared at the
    // end carry the same text.
    const Common::Error chain = ChainFromTheTool(detail);
    const std::string payload = test_support::ErrorPayload(chain);
    // Cutting at the first '=' removes the padding whether it is one character or two.
    const std::string unpadded = payload.substr(0, payload.find('='));
    const std::string spaced = payload.substr(0, 8) + " \t\r\n" + payload.substr(8);
    std::string url_safe = payload;
    // The URL-safe alphabet differs from the standard one in two characters: '+' becomes '-' and
    // '/' becomes '_'.
    for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
    // Without either character the converted payload would equal the original and would rightly
    // arrive. A changed chain can bring that about, and this check then stops the test.
    ASSERT_NE(url_safe, payload) << "the case needs a payload with '+' or '/'";
    struct Case {
        const char* name;
        std::string payload;
        bool arrives;
    };
    const Case kCases[] = {
        {"padded", payload, true},
        {"with blanks and line ends", spaced, true},
        {"without its padding", unpadded, false},
        {"in the URL-safe alphabet", url_safe, false},
        {"with text after the padding", payload + "QQ==", false},
    };
    for (const Case& c : kCases) {
        // Kind 4 requires its error, so a payload that is refused drops the whole report and
        // leaves the list of errors empty.
        const Dispatched dispatched =
            Dispatch(Action(4, ",\"ErrorPayload\":\"" + c.payload + "\""));
        // This has to stop the test on a mismatch, because the first error is read below.
        ASSERT_EQ(dispatched.errors.size(), c.arrives ? 1u : 0u) << c.name;
        if (c.arrives) {
            EXPECT_EQ(Common::GetErrorText(dispatched.errors[0]), Common::GetErrorText(chain))
                << c.name;
        }
    }
}

}  // namespace
