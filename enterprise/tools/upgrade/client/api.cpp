#include "enterprise/tools/upgrade/client/api.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>

#include "core/file/memfile.h"
#include "enterprise/common/child_process/process_creator.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/tools/upgrade/client/ipc_bridge.h"
#include "enterprise/tools/upgrade/client/json_stream.h"

namespace EnterpriseUpgrade {

namespace {

// The tool's standard error as the exit details show it: without the line ends that close it,
// "<none>" when there is nothing.
std::u16string StandardErrorText(Common::MemoryFile& file) {
    const unsigned char* data = file.GetData();
    std::u16string text;
    if (data != nullptr)
        static_cast<void>(Common::Utf8ToUtf16(text, reinterpret_cast<const char*>(data),
                                              static_cast<size_t>(file.Size())));
    const size_t end = text.find_last_not_of(u"\r\n");
    if (end != std::u16string::npos) text.erase(end + 1);
    return text.empty() ? u"<none>" : text;
}

std::vector<std::u16string> ToolArguments(const std::u16string& path,
                                          const UpgradeParameters& parameters) {
    std::vector<std::u16string> arguments = {path};
    for (const std::string& workflow : parameters.workflows)
        arguments.push_back(u"--workflow=" + Common::U16StringFromUtf8(workflow.c_str()));
    if (!parameters.stage.empty())
        arguments.push_back(u"--stage=" + Common::U16StringFromUtf8(parameters.stage.c_str()));
    if (parameters.logging_gate != 0) {
        char gate[24];
        snprintf(gate, sizeof gate, "%llu",
                 static_cast<unsigned long long>(parameters.logging_gate));
        arguments.push_back(u"--logging-gate=" + Common::U16StringFromUtf8(gate));
    }
    return arguments;
}

// The running tool. The completion error is written by the output pump (OnCompletion) while
// the caller waits, and read by Wait only after the process library has joined the pumps.
// Members are released in reverse order: the process first, which waits for the child and its
// pumps, so that no pump can reach the stream or the bridge after they are gone.
class UprageControlImpl : public UprageToolControl, private IpcCompletionTrap {
public:
    explicit UprageControlImpl(std::shared_ptr<IpcControl> ipc)
        : completion_(MakeUpgradeError(kErrorUnknownStatus,
                                       COMMON_ERROR_SITE(kApiSource, "UprageControlImpl", 61))),
          bridge_(std::move(ipc), this),
          stream_(std::make_shared<JsonStream>(&bridge_)),
          standard_error_(CreateMemoryFile()) {}

    void Start(const std::u16string& path, const UpgradeParameters& parameters) {
        ChildProcess::LaunchParameters launch;
        launch.arguments = ToolArguments(path, parameters);
        launch.standard_output = ChildProcess::StdHandle::FromSink(stream_);
        launch.standard_error = ChildProcess::StdHandle::FromSink(standard_error_);
        process_ = ChildProcess::CreateProcess(launch);
    }

    Common::Error Wait() override {
        const int exit_code = process_->Wait();
        return ProcessResult(exit_code);
    }

    int Terminate() override {
        // After Wait the process library answers -1, which kill would take for every process.
        const int pid = process_->GetPid();
        if (pid <= 0) {
            errno = ESRCH;
            return -1;
        }
        return kill(pid, SIGTERM);
    }

    void SetCompletion(const Common::Error& error) override { completion_ = error; }

private:
    void OnCompletion(const Common::Error& error) override { completion_ = error; }

    Common::Error ProcessResult(int exit_code) {
        if (exit_code == 0 && !completion_.Failed()) return Common::Error();
        const Common::Error details =
            MakeExitDetails(exit_code, StandardErrorText(*standard_error_),
                            COMMON_ERROR_SITE(kApiSource, "ProcessResult", 97));
        completion_ = AppendCause(completion_, details);
        return completion_;
    }

    Common::Error completion_;
    IpcBridge bridge_;
    std::shared_ptr<JsonStream> stream_;
    std::shared_ptr<Common::MemoryFile> standard_error_;
    std::shared_ptr<ChildProcess::Control> process_;
};

}  // namespace

void StartUpgradeTool(std::shared_ptr<UprageToolControl>& control,
                      const UpgradeParameters& parameters, std::shared_ptr<IpcControl> ipc) {
    auto tool = std::make_shared<UprageControlImpl>(std::move(ipc));
    tool->Start(GetUpgradeToolFullPath(), parameters);
    control = std::move(tool);
}

}  // namespace EnterpriseUpgrade
