// DeviceAuthorizationPoller: polls the registration server for the token of a device
// authorization on a thread of its own, and tells the main thread by one byte on a pipe that
// the text UI's form watches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/unix/event.h"
#include "core/common/unix/thread.h"
#include "enterprise/tools/register_agent/server_api_client.h"

class DeviceAuthorizationPoller {
public:
    // Neither is owned; both outlive the poller.
    DeviceAuthorizationPoller(ServerApiClient& client, const DeviceAuthorizationData& data);
    // Stops the thread and closes the pipe.
    ~DeviceAuthorizationPoller();
    DeviceAuthorizationPoller(const DeviceAuthorizationPoller&) = delete;
    DeviceAuthorizationPoller& operator=(const DeviceAuthorizationPoller&) = delete;

    // Makes the wake-up pipe (close-on-exec); false with errno when it cannot.
    bool CreatePipe();
    // Starts polling on a new thread; returns the read end of the pipe, which gets one byte
    // when the poll has ended.
    int Start();
    // Ends a wait between polls at once (a request under way runs to its end).
    void Cancel() { cancel_.Set(); }
    // Waits for the thread and deletes it; `token` gets the token. Returns the poll status
    // (PollStatus).
    int32_t Stop(std::string& token);

private:
    static int32_t ThreadRoutine(void* poller);
    void Poll();

    ServerApiClient& client_;
    const DeviceAuthorizationData& data_;
    Common::Event cancel_;
    std::unique_ptr<Common::Thread> thread_;
    // Written by the thread before its pipe byte, read by the main thread after Stop's wait.
    int32_t last_status_ = 200;
    std::string last_body_;
    int32_t status_ = kPollFailed;
    std::string token_;
    int pipe_[2] = {-1, -1};
};
