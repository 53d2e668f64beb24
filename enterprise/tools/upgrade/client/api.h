// The client of the agent's upgrade tool: finds the tool through the registry, starts it with
// the workflows to run, turns the JSON messages it prints on its standard output into reports to
// the caller's IpcControl while it runs, and turns its exit into one Common::Error.
//
// The reports run on the thread that pumps the tool's standard output, while the caller's
// thread waits in UprageToolControl::Wait; they must be safe to run there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/common/noncopyable.h"
#include "enterprise/tools/upgrade/client/upgrade_errors.h"

namespace EnterpriseUpgrade {

struct UpgradeParameters {
    std::vector<std::string> workflows;  // UTF-8, one "--workflow=" each
    std::string stage;                   // UTF-8; empty: no "--stage="
    uint64_t logging_gate = 0;           // 0: no "--logging-gate="
};

// The action a message is about, both texts UTF-8 as the tool wrote them.
struct ActionRecord {
    std::string action;
    std::string workflow;
};

struct ProgressRecord {
    uint32_t current;
    uint32_t total;
};

// Completion statuses of the tool's messages.
constexpr uint32_t kCompletionSucceeded = 0;
constexpr uint32_t kCompletionSomeFailed = 1;
constexpr uint32_t kCompletionFailed = 2;
constexpr uint32_t kCompletionInterrupted = 3;

// What the caller learns while the tool runs, one call per accepted message.
class IpcControl : private Common::NonCopyable {
public:
    virtual ~IpcControl() = default;

    virtual void ReportCompletion(uint32_t status, const Common::Error& error) = 0;
    virtual void ReportScheduling(const ActionRecord& action) = 0;
    virtual void ReportSchedulingSkipped(const ActionRecord& action,
                                         const Common::Error& error) = 0;
    virtual void ReportInInterest(const ActionRecord& action, const std::u16string& details) = 0;
    virtual void ReportOutOfInterest(const ActionRecord& action, uint32_t status,
                                     const Common::Error& error) = 0;
    virtual void ReportProgress(const ActionRecord& action, const ProgressRecord& progress) = 0;
    virtual void ReportMessage(const ActionRecord& action, const std::u16string& details) = 0;
    virtual void ReportIssue(const ActionRecord& action, const Common::Error& error) = 0;
};

// The running tool.
class UprageToolControl : private Common::NonCopyable {
public:
    virtual ~UprageToolControl() = default;

    // Blocks until the tool has exited and all its output is consumed. Empty when it exited 0
    // after a successful completion message; otherwise the completion's error followed by
    // 0x28C0002 with the exit code and the tool's standard error. Call it once.
    virtual Common::Error Wait() = 0;
    // SIGTERM to the tool; kill's result (-1 with ESRCH once the tool has been waited for).
    virtual int Terminate() = 0;
    // Replaces the completion error, as a completion message does.
    virtual void SetCompletion(const Common::Error& error) = 0;
};

// The tool's path: the string value named by the named resources "upgrade_root_regkey" and
// "upgrade_executable_regvalue" under HKEY_LOCAL_MACHINE, which must name an existing file.
// Throws 0x28C0006 with the failure as its cause.
std::u16string GetUpgradeToolFullPath();

// Starts the tool, without a shell: its path, "--workflow=W" for each workflow, "--stage=S"
// and "--logging-gate=N" when given. `ipc` is shared with the running tool. Throws 0x28C0006
// when the tool cannot be located, and the process library's error when it cannot be started.
void StartUpgradeTool(std::shared_ptr<UprageToolControl>& control,
                      const UpgradeParameters& parameters, std::shared_ptr<IpcControl> ipc);

}  // namespace EnterpriseUpgrade
