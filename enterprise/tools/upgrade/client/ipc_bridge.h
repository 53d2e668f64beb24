// The dispatch of the upgrade tool's messages: each JSON object that the tool prints becomes one
// report to the caller's IpcControl, or nothing when it is not a message the client knows.
#pragma once

#include <json/value.h>

#include <memory>

#include "core/common/error.h"
#include "core/common/noncopyable.h"
#include "enterprise/tools/upgrade/client/api.h"

namespace EnterpriseUpgrade {

// Takes each JSON value that the message stream completes.
class JsonConsumer : private Common::NonCopyable {
public:
    virtual ~JsonConsumer() = default;
    virtual void OnMessage(const Json::Value& message) = 0;
};

// Learns the error of each accepted completion message.
class IpcCompletionTrap : private Common::NonCopyable {
public:
    virtual ~IpcCompletionTrap() = default;
    virtual void OnCompletion(const Common::Error& error) = 0;
};

// Messages by "CtrlType", with their required fields:
//   1 completion (optional "CompletionStatus"; "ErrorPayload" with status 2)
//   2 message: Action, Workflow, Details          3 progress: Action, Workflow, ProgressCurrent,
//   4 issue: Action, Workflow, ErrorPayload          ProgressTotal
//   5 scheduling: Action, Workflow                6 scheduling skipped: Action, Workflow
//   7 in interest: Action, Workflow, Details      8 out of interest: Action, Workflow,
//                                                   CompletionStatus 0-2
// "ErrorPayload" is a serialized Common::Error in padded standard base64. Anything else, and a
// message that lacks a required field, is dropped without a trace.
class IpcBridge : public JsonConsumer {
public:
    // `trap` is not owned and outlives the bridge.
    IpcBridge(std::shared_ptr<IpcControl> control, IpcCompletionTrap* trap);

    void OnMessage(const Json::Value& message) override;

private:
    std::shared_ptr<IpcControl> control_;
    IpcCompletionTrap* trap_;
};

}  // namespace EnterpriseUpgrade
