/*
 * Performs the first step of the OAuth2 device flow and prepares the texts shown with it. The
 * request sends the host name, logs the reply with its secret masked and turns each failure into
 * an exception that carries a message for the user. The countdown is computed anew from the clock
 * at each call, so a screen can call it repeatedly without keeping state.
 */
#include "linux_install/registration/device_authorization.h"

#include <cstdio>
#include <set>
#include <vector>

#include "core/common/messages.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/zvs/zvs_helpers/agent_host.h"
#include "linux_install/driver/registration_services.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/registration/registration_seams.h"
#include "linux_install/registration/registration_settings.h"
#include "linux_install/registration/registration_texts.h"
#include "linux_install/registration/secret_mask.h"

namespace {

constexpr uint32_t kMsgExpiresIn = 4145;
constexpr uint32_t kMsgConnectionError = 2507;
constexpr uint32_t kMsgCannotConnect = 4123;
constexpr uint32_t kMsgUnexpectedError = 4176;

// The request error that is shown as "cannot connect" instead of an unexpected error with its
// number.
constexpr uint32_t kTransferError = 0x2470001;

}  // namespace

const char16_t* KeepFormattedText(const std::u16string& text) {
    static std::set<std::u16string> texts;
    // Set nodes do not move when others are inserted, so the pointer stays valid. Inserting an
    // equal text again returns the pointer of the first one.
    return texts.insert(text).first->c_str();
}

std::u16string FormatConnectionError(const std::string& url, int32_t status) {
    return FormatCatalogMessage(kMsgConnectionError,
                                {BytesToUtf16(url), static_cast<int64_t>(status)});
}

std::string FormatExpiryCountdown(const std::string& code, int64_t start, uint32_t expires_in) {
    const int64_t now = Registration::NowSeconds();
    // With start 1000, 900 seconds and a clock at 1100, 100 seconds have passed and 1000 + 900 -
    // 1100 = 800 are left, shown as 00:13:20. The comparison comes first because the subtraction
    // would turn negative after expiry and wrap in the unsigned result.
    const uint32_t left =
        now - start >= expires_in ? 0 : static_cast<uint32_t>(start + expires_in - now);
    char time_text[32];
    snprintf(time_text, sizeof time_text, "%02u:%02u:%02u", left / 3600, left / 60 % 60, left % 60);
    return code + " " +
           Common::ConvertToUtf8(FormatCatalogMessage(kMsgExpiresIn, {BytesToUtf16(time_text)}));
}

// `url` is used only for the error text; the request itself goes where `client` points.
DeviceAuthorizationData RequestDeviceAuthorization(ServerApiClient& client,
                                                   const std::string& url) {
    const std::u16string display_name = GetHostName();
    InstallerLog::Info("Requesting device authorization data with displayname <%s>",
                       Common::ConvertToUtf8(display_name).c_str());
    DeviceAuthorizationData data;
    HttpReply reply;
    try {
        reply = client.GetDeviceAuthorizationData(Registration::kOAuth2ClientId,
                                                  Registration::kOAuth2Scope, display_name, data);
    } catch (const Common::Error& error) {
        InstallerLog::Error("Error was thrown from GetDeviceAuthorizationData:\n%s",
                            ErrorToString(error).c_str());
        // The details go to the log, while the user gets a catalogue message in a FatalError.
        FatalError fatal;
        if (error.GetCode() == kTransferError) {
            fatal.FormatMessage(kMsgCannotConnect);
        } else {
            fatal.FormatMessage(kMsgUnexpectedError, static_cast<int>(error.GetCode()));
        }
        throw fatal;
    }
    // Logged before the status check, so that a refused reply is on record too. The device code is
    // masked because whoever holds it can ask for the token.
    InstallerLog::Info("Reply code: %u\nBody:\n%s\n", static_cast<uint32_t>(reply.code),
                       MaskSecrets(DumpHttpResponse(reply), {data.device_code}).c_str());
    if (reply.code < 200 || reply.code > 299) {
        OAuth2Error error(reply.code);
        // The text is built at run time, so it needs the kept copy: with a temporary, a later text
        // at the same address could meet the cached conversion of an earlier one.
        error.Format("%s",
                     ConvertMessage(KeepFormattedText(FormatConnectionError(url, reply.code)), 0));
        throw error;
    }
    // The device code appears as asterisks of the same length, which still shows whether one was
    // received.
    InstallerLog::Info(
        "Got device authorization data: dev:<%s>, user:<%s>, verUri:<%s>, verUriComplete:<%s>, "
        "exp:<%u>, int:<%u>",
        std::string(data.device_code.size(), '*').c_str(), data.user_code.c_str(),
        data.verification_uri.c_str(), data.verification_uri_complete.c_str(), data.expires_in,
        data.interval);
    return data;
}
