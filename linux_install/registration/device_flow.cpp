/*
 * Drives the OAuth2 device flow from the first request to the token. It gets a code, starts a
 * poller thread and then reacts to the events of the screen, while the thread reports its end
 * through a pipe that the screen watches. An expired code is replaced by a new one without leaving
 * the screen. Once a token is there, the token registration of the base helper finishes the work.
 */
#include "linux_install/registration/device_flow.h"

#include <unistd.h>

#include <cerrno>

#include "core/common/messages.h"
#include "core/linex/desktop_opener.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/environment.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/registration/device_authorization.h"
#include "linux_install/registration/device_poller.h"
#include "linux_install/registration/register_helper.h"
#include "linux_install/registration/registration_seams.h"
#include "linux_install/registration/registration_texts.h"

namespace {

constexpr uint32_t kMsgBrowserFailed = 4146;
constexpr uint32_t kMsgOk = 256;

// Null selects the text UI's screen in RegisterMspOauth2Helper::Register.
std::unique_ptr<DeviceFlowScreen> (*screen_for_testing)() = nullptr;

// The link comes from the server's reply: only a web page may be opened from it, never a
// local file or the opener's "execute://" programs.
bool IsWebPageLink(const std::string& link) { return link.rfind("https://", 0) == 0; }

// Without a display, with a link that is not https, or when the opener fails, the user gets a
// message box instead. The flow goes on in each case, since the page can also be opened by hand on
// another machine.
void OpenVerificationPage(const DeviceAuthorizationData& data) {
    const bool display = IsDisplaySet();
    const std::string& link = data.verification_uri_complete;
    const bool web_page = IsWebPageLink(link);
    if (!web_page)
        InstallerLog::Error("The server's link is no https link; not opened: %s", link.c_str());
    if (display && web_page && LinuxEx::OpenUrlOrDocument(BytesToUtf16(link))) return;
    InstallerLog::Info("RegisterNow failed to launch browser, IsDisplayAvailable: %s",
                       display ? "Yes" : "No");
    ShowMessageBox(ConsoleMessage(kMsgBrowserFailed), ConsoleMessage(kMsgOk));
}

// Runs the main screen until the flow has its result.
bool RunScreen(ServerApiClient& client, const std::string& url, DeviceFlowScreen& screen,
               std::string& token) {
    DeviceAuthorizationData data = RequestDeviceAuthorization(client, url);
    // Taken after the reply has arrived; the countdown on the screen runs from this moment.
    int64_t start = Registration::NowSeconds();
    // Declared after `data` and therefore destroyed before it: on every way out the destructor
    // cancels and joins the thread first.
    DeviceAuthorizationPoller poller(client, data);
    // The pipe has to exist before Start, which returns its read end and whose thread writes to
    // it.
    if (!poller.CreatePipe()) {
        InstallerLog::Error("Device poller failed to create notifications pipe, errno:%d", errno);
        throw FatalError();
    }
    // The pipe is made once, so this descriptor stays valid when the poller is started again for a
    // new code.
    const int watch_fd = poller.Start();
    screen.Open(watch_fd);
    try {
        for (;;) {
            switch (screen.Run()) {
                case DeviceFlowScreen::kShowInfo:
                    // If the poller finishes in here, its byte is still unread, and the next Run
                    // reports kPollerDone at once.
                    screen.ShowInfo(data, start, watch_fd);
                    break;
                case DeviceFlowScreen::kRegisterNow:
                    OpenVerificationPage(data);
                    break;
                case DeviceFlowScreen::kCancel:
                    // Cancel must come before Stop, which waits for the thread and would otherwise
                    // sit through the rest of the poll.
                    poller.Cancel();
                    poller.Stop(token);
                    // The poll may have obtained a token just before the cancel; the user's choice
                    // wins and it is dropped.
                    token.clear();
                    screen.Close();
                    InstallerLog::Info("Registration was cancelled by user");
                    return false;
                case DeviceFlowScreen::kPollerDone: {
                    char byte;
                    // Takes the thread's one byte out of the pipe. Left there, it would make the
                    // descriptor readable again right after a restart, and the new poll would look
                    // finished. The read is repeated if a signal interrupts it.
                    while (read(watch_fd, &byte, 1) < 0 && errno == EINTR) {
                    }
                    // Joins the thread, so status and token are final from here on.
                    const int32_t status = poller.Stop(token);
                    if (status == kPollExpired) {
                        // Code, start time and poller are renewed together, so the countdown
                        // matches the new code. The main screen stays open and keeps watching the
                        // same descriptor.
                        data = RequestDeviceAuthorization(client, url);
                        start = Registration::NowSeconds();
                        poller.Start();
                        break;
                    }
                    // A token counts only with the matching status, and an empty token counts as a
                    // failure even with it.
                    if (status != kPollTokenAcquired) token.clear();
                    screen.Close();
                    if (token.empty()) {
                        InstallerLog::Info("Failed to acquire token");
                        return false;
                    }
                    InstallerLog::Info("Token acquired, starting actual registration");
                    return true;
                }
                case DeviceFlowScreen::kOther:
                    break;
            }
        }
    } catch (...) {
        // Takes the main screen down before the error travels on, for example when the request for
        // a new code fails.
        screen.Close();
        throw;
    }
}

}  // namespace

std::string MakeDeviceFlowUrl(const std::string& address) {
    // Must come first, because back() on an empty string is undefined.
    if (address.empty()) return address;
    return address + (address.back() == '/' ? "bc" : "/bc");
}

bool RunDeviceAuthorizationFlow(const std::string& address, int32_t port, DeviceFlowScreen& screen,
                                std::string& token) {
    InstallerLog::Info("Registration server url:<%s> port:<%u>", address.c_str(),
                       static_cast<uint32_t>(port));
    const std::string url = MakeDeviceFlowUrl(address);
    InstallerLog::Info("BC url:<%s> port:<%u>", url.c_str(), static_cast<uint32_t>(port));
    // No proxy record: the proxy saved in the registry still applies.
    ServerApiClient client({url, port}, nullptr);
    return RunScreen(client, url, screen, token);
}

void Registration::detail::SetDeviceFlowScreenForTesting(
    std::unique_ptr<DeviceFlowScreen> (*create)()) {
    screen_for_testing = create;
}

// Needs a user to approve the code, so an unattended run is refused. The token is stored in token_
// only after the flow succeeded, and the inherited Register then uses it like one given as an
// option.
bool RegisterMspOauth2Helper::Register() {
    InstallerLog::Info("Running registration using OAuth2 device flow");
    if (!TextUiActive) {
        ThrowInternalError("linux_install/registration/device_flow", __LINE__,
                           "OAuth2 device flow is not supported during unattended installation");
    }
    const std::unique_ptr<DeviceFlowScreen> screen =
        screen_for_testing != nullptr ? screen_for_testing() : CreateNewtDeviceFlowScreen();
    std::string token;
    if (!RunDeviceAuthorizationFlow(address_, port_, *screen, token)) return false;
    token_ = token;
    return RegisterMspWithTokenHelper::Register();
}
