// Test doubles of the upgrade-tool client's callers: every report, and every completion that
// reaches the trap, recorded as one line of text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/tools/upgrade/client/api.h"
#include "enterprise/tools/upgrade/client/ipc_bridge.h"

namespace upgrade_test {

// The codes of a chain, head first, as "28C0004>28C0002"; "-" for the empty error.
inline std::string Codes(const Common::Error& error) {
    // "-" keeps an empty error visible in a report line, so "completion 0 -" differs from a line
    // whose error was left out.
    if (!error.Failed()) return "-";
    std::string codes;
    for (const Common::ErrorInfo* record = error.GetHead(); record != nullptr;
         record = record->next) {
        // Room for the eight hex digits of a 32-bit code and the terminator. Codes are written in
        // capitals without prefix or leading zeros: 0x40004 gives "40004".
        char code[16];
        snprintf(code, sizeof code, "%X", record->code);
        codes += (codes.empty() ? "" : ">") + std::string(code);
    }
    return codes;
}

// Each report adds one line to the list of reports, and its error or message text is also kept
// whole for tests that need more than the codes. Nothing is locked, so a test should read the
// lists only after the client has finished reporting.
class RecordingIpcControl : public EnterpriseUpgrade::IpcControl {
public:
    void ReportCompletion(uint32_t status, const Common::Error& error) override {
        Add("completion " + std::to_string(status) + " " + Codes(error));
        errors.push_back(error);
    }
    void ReportScheduling(const EnterpriseUpgrade::ActionRecord& action) override {
        Add("scheduling " + Name(action));
    }
    void ReportSchedulingSkipped(const EnterpriseUpgrade::ActionRecord& action,
                                 const Common::Error& error) override {
        Add("skipped " + Name(action) + " " + Codes(error));
        // The error is stored even when it is empty, so the list has one entry for each report of
        // a kind that carries an error, not one for each failure.
        errors.push_back(error);
    }
    void ReportInInterest(const EnterpriseUpgrade::ActionRecord& action,
                          const std::u16string& details) override {
        Add("interest " + Name(action) + " " + Common::MakeUtf8String(details.c_str()));
    }
    void ReportOutOfInterest(const EnterpriseUpgrade::ActionRecord& action, uint32_t status,
                             const Common::Error& error) override {
        Add("out " + Name(action) + " " + std::to_string(status) + " " + Codes(error));
        errors.push_back(error);
    }
    void ReportProgress(const EnterpriseUpgrade::ActionRecord& action,
                        const EnterpriseUpgrade::ProgressRecord& progress) override {
        Add("progress " + Name(action) + " " + std::to_string(progress.current) + "/" +
            std::to_string(progress.total));
    }
    void ReportMessage(const EnterpriseUpgrade::ActionRecord& action,
                       const std::u16string& text) override {
        Add("message " + Name(action) + " " + Common::MakeUtf8String(text.c_str()));
        // The original UTF-16 text is kept beside the UTF-8 line, so a test can compare long
        // details without the prefix.
        details.push_back(text);
    }
    void ReportIssue(const EnterpriseUpgrade::ActionRecord& action,
                     const Common::Error& error) override {
        Add("issue " + Name(action) + " " + Codes(error));
        errors.push_back(error);
    }

    std::vector<std::string> reports;
    // The errors of the reports that carry one, in order.
    std::vector<Common::Error> errors;
    // The details of the messages, in order.
    std::vector<std::u16string> details;

private:
    static std::string Name(const EnterpriseUpgrade::ActionRecord& action) {
        // Reports name an action as action/workflow, for example "a/w".
        return action.action + "/" + action.workflow;
    }
    void Add(const std::string& report) { reports.push_back(report); }
};

// Records completions apart from the control's reports, so a test can tell which of the two was
// called. The order between them is not kept.
class RecordingTrap : public EnterpriseUpgrade::IpcCompletionTrap {
public:
    void OnCompletion(const Common::Error& error) override { completions.push_back(Codes(error)); }

    std::vector<std::string> completions;
};

}  // namespace upgrade_test
