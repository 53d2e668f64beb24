/*
 * Polls for the token on a thread of its own, so the screen stays responsive. Start resets the
 * results and launches the thread, the thread fills them and writes one byte to the pipe, and Stop
 * joins it and hands the results out. No lock guards the results; the join is what makes them
 * ready to read. CreatePipe has to come before Start, and a finished run needs a Stop before the
 * next Start.
 */
#include "linux_install/registration/device_poller.h"

#include <fcntl.h>
#include <unistd.h>

#include <exception>

#include "linux_install/driver/registration_services.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/registration/registration_settings.h"
#include "linux_install/registration/secret_mask.h"

DeviceAuthorizationPoller::DeviceAuthorizationPoller(ServerApiClient& client,
                                                     const DeviceAuthorizationData& data)
    : client_(client), data_(data) {}

DeviceAuthorizationPoller::~DeviceAuthorizationPoller() {
    // A flow that ends by an exception must not wait for the rest of the poll.
    cancel_.Set();
    std::string token;
    Stop(token);
    // Closed only after the join above, since the thread writes to the pipe as its last step.
    for (int& end : pipe_) {
        if (end >= 0) close(end);
        end = -1;
    }
}

// O_CLOEXEC keeps programs started meanwhile, such as a browser, from inheriting the pipe.
bool DeviceAuthorizationPoller::CreatePipe() { return pipe2(pipe_, O_CLOEXEC) == 0; }

int DeviceAuthorizationPoller::Start() {
    // Reset here, before the thread exists: a cancel that comes while it starts is kept.
    cancel_.Reset();
    token_.clear();
    // These defaults are what the final log line shows if the poll throws before there is a reply.
    last_status_ = 200;
    last_body_.clear();
    status_ = kPollFailed;
    thread_ = std::make_unique<Common::Thread>(&DeviceAuthorizationPoller::ThreadRoutine, this);
    return pipe_[0];
}

// Waits for the thread if there is one. A second call finds none and returns the same result
// again.
int32_t DeviceAuthorizationPoller::Stop(std::string& token) {
    if (thread_ != nullptr) {
        thread_->Wait();
        thread_.reset();
    }
    token = token_;
    return status_;
}

int32_t DeviceAuthorizationPoller::ThreadRoutine(void* poller) {
    static_cast<DeviceAuthorizationPoller*>(poller)->Poll();
    return 0;
}

void DeviceAuthorizationPoller::Poll() {
    try {
        const HttpReply reply =
            client_.PollDeviceAuthorizationResult(Registration::kOAuth2ClientId, data_.device_code,
                                                  data_.interval, cancel_, status_, token_);
        last_status_ = reply.code;
        last_body_ = reply.body;
    } catch (const Common::Error& error) {
        InstallerLog::Error("Error was thrown from PollDeviceAuthorizationResult:\n%s",
                            ErrorToString(error).c_str());
        // The call may have changed the status before it threw, so failure is set again. The error
        // stops here, and the byte below is still written.
        status_ = kPollFailed;
    } catch (const std::exception& error) {
        InstallerLog::Error("Error was thrown from PollDeviceAuthorizationResult:\n%s",
                            error.what());
        status_ = kPollFailed;
    }
    // Both the device code and the token are masked, since the reply body may contain them.
    InstallerLog::Info(
        "Finished auth polling, status: %d, code: %u, data:\n%s", status_,
        static_cast<uint32_t>(last_status_),
        MaskedReplyBody(last_status_, last_body_, {data_.device_code, token_}).c_str());
    const char byte = 's';
    // Comes last, when status and token are final, because the byte makes the screen's side call
    // Stop. A write interrupted by a signal is repeated; if the byte were lost, the screen would
    // not learn of the end.
    while (write(pipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
}
