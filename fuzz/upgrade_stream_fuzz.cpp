// The upgrade tool's standard output, cut into objects and dispatched to the reports. The first
// byte chooses a piece size, the rest is the stream. Checked: the stream fed at once and fed in
// pieces of that size gives the same reports and completions, and every error that a report
// carries renders as text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/common/error_text.h"
#include "enterprise/tools/upgrade/client/ipc_bridge.h"
#include "enterprise/tools/upgrade/client/json_stream.h"

namespace {

using EnterpriseUpgrade::ActionRecord;

// Each report as a line: its kind, its action, and the texts of its error or details.
class Reports : public EnterpriseUpgrade::IpcControl, public EnterpriseUpgrade::IpcCompletionTrap {
public:
    void ReportCompletion(uint32_t status, const Common::Error& error) override {
        Add("completion " + std::to_string(status), error);
    }
    void ReportScheduling(const ActionRecord& action) override { Add("scheduling", action); }
    void ReportSchedulingSkipped(const ActionRecord& action, const Common::Error& error) override {
        Add("skipped", action, error);
    }
    void ReportInInterest(const ActionRecord& action, const std::u16string& details) override {
        Add("interest", action, details);
    }
    void ReportOutOfInterest(const ActionRecord& action, uint32_t status,
                             const Common::Error& error) override {
        Add("out " + std::to_string(status), action, error);
    }
    void ReportProgress(const ActionRecord& action,
                        const EnterpriseUpgrade::ProgressRecord& progress) override {
        Add("progress " + std::to_string(progress.current) + "/" + std::to_string(progress.total),
            action);
    }
    void ReportMessage(const ActionRecord& action, const std::u16string& details) override {
        Add("message", action, details);
    }
    void ReportIssue(const ActionRecord& action, const Common::Error& error) override {
        if (!error.Failed()) std::abort();  // an issue always carries its error
        Add("issue", action, error);
    }
    void OnCompletion(const Common::Error& error) override { Add("trap", error); }

    std::vector<std::u16string> lines;

private:
    static std::u16string Narrow(const std::string& text) {
        return std::u16string(text.begin(), text.end());
    }
    void Add(const std::string& kind, const ActionRecord& action,
             const std::u16string& text = u"") {
        lines.push_back(Narrow(kind + " " + action.action + "/" + action.workflow + " ") + text);
    }
    void Add(const std::string& kind, const ActionRecord& action, const Common::Error& error) {
        Add(kind, action, Common::GetErrorText(error));
    }
    void Add(const std::string& kind, const Common::Error& error) {
        lines.push_back(Narrow(kind + " ") + Common::GetErrorText(error));
    }
};

std::vector<std::u16string> Feed(const uint8_t* data, size_t size, size_t piece) {
    auto reports = std::make_shared<Reports>();
    EnterpriseUpgrade::IpcBridge bridge(reports, reports.get());
    EnterpriseUpgrade::JsonStream stream(&bridge);
    for (size_t at = 0; at < size; at += piece) {
        const size_t count = size - at < piece ? size - at : piece;
        uint64_t written = 0;
        stream.Write(data + at, count, written);
        if (written != count || stream.error.Failed()) std::abort();
    }
    return reports->lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = data[0] % 16 + 1;
    if (Feed(data + 1, size - 1, size) != Feed(data + 1, size - 1, piece)) std::abort();
    return 0;
}
