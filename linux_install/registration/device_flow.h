// The OAuth2 device authorization flow of the wizard: a device code is requested, the user is
// shown the link and the code and approves in a browser, while the poller waits for the token.
// The logic is apart from its screens, which the text UI supplies (CreateNewtDeviceFlowScreen).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "enterprise/tools/register_agent/server_api_client.h"

class DeviceFlowScreen {
public:
    enum Event { kShowInfo, kRegisterNow, kCancel, kPollerDone, kOther };

    virtual ~DeviceFlowScreen() = default;
    // Opens the main screen; it reports kPollerDone once `watch_fd` is readable.
    virtual void Open(int watch_fd) = 0;
    // Waits for the next event of the main screen.
    virtual Event Run() = 0;
    // The registration information (the link and the code's countdown from `start`) until the
    // user closes it or `watch_fd` becomes readable (the byte is left for the main screen).
    virtual void ShowInfo(const DeviceAuthorizationData& data, int64_t start, int watch_fd) = 0;
    // Closes the main screen.
    virtual void Close() = 0;
};

std::unique_ptr<DeviceFlowScreen> CreateNewtDeviceFlowScreen();

// "<address>/bc" (one "/" between), or the empty address as it is.
std::string MakeDeviceFlowUrl(const std::string& address);

// Runs the flow against the registration server at `address`: true with the token when one was
// obtained. Throws what RequestDeviceAuthorization throws, and FatalError without a pipe.
bool RunDeviceAuthorizationFlow(const std::string& address, int32_t port, DeviceFlowScreen& screen,
                                std::string& token);

namespace Registration::detail {
// Test-only: the screens of RegisterMspOauth2Helper::Register (null: the text UI's).
void SetDeviceFlowScreenForTesting(std::unique_ptr<DeviceFlowScreen> (*create)());
}  // namespace Registration::detail
