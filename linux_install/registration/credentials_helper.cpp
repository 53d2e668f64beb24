// Registration with account credentials: the wizard's credentials dialog with its check against
// the account API, and the registration tool's credentials command and the qdm role script.
#include <string>

#include "core/common/messages.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/msp/nimbrel_api/nimbrel_api_client.h"
#include "linux_install/engine/console_text.h"
#include "linux_install/engine/installer_errors.h"
#include "linux_install/engine/installer_log.h"
#include "linux_install/registration/newt_values.h"
#include "linux_install/registration/register_helper.h"
#include "linux_install/registration/registration_seams.h"
#include "linux_install/registration/registration_settings.h"
#include "linux_install/registration/registration_texts.h"
#include "linux_install/registration/registration_tool.h"

namespace {

using Registration::kLabelColumns;
using Registration::kNewtAnchorLeft;
using Registration::kNewtFlagPassword;
using Registration::kNewtFlagScroll;

constexpr uint32_t kMsgTitle = 3550;
constexpr uint32_t kMsgCredentialsText = 1249;
constexpr uint32_t kMsgLogin = 1251;
constexpr uint32_t kMsgPassword = 1205;
constexpr uint32_t kMsgNext = 252;
constexpr uint32_t kMsgCancel = 229;
constexpr uint32_t kMsgWrongCredentials = 4137;
constexpr uint32_t kMsgCannotConnect = 4123;
constexpr uint32_t kMsgUnexpectedError = 4176;

// The one error code that CheckCredentials reports as a failed connection; other codes are shown
// by number as unexpected errors.
constexpr uint32_t kAccountUnavailableError = 0x640003;

// Building a std::string from a null pointer is undefined, so an option that was not given becomes
// an empty text here.
std::string OptionText(const char* value) { return value != nullptr ? value : ""; }

std::string RegistrationAddress() {
    return Options::nimbrel != nullptr ? Options::nimbrel
                                       : Registration::kDefaultCloudServiceAddress;
}

// The row number doubles as the top padding: row 0 gets none and row 1 gets one blank line, which
// separates the two entries. The label also keeps one blank column to its right.
void AddRow(newtGrid grid, int row, newtComponent label, newtComponent entry) {
    newtGridSetField(grid, 0, row, NEWT_GRID_COMPONENT, label, 0, row, 1, 0, kNewtAnchorLeft, 0);
    newtGridSetField(grid, 1, row, NEWT_GRID_COMPONENT, entry, 0, row, 0, 0, kNewtAnchorLeft, 0);
}

// The cast only satisfies newt's non-const parameter. The position -1, -1 is a placeholder, since
// the grid places the component later.
newtComponent Label(uint32_t message) {
    return newtTextboxReflowed(-1, -1, const_cast<char*>(ConsoleMessage(message)), kLabelColumns, 0,
                               0, 0);
}

}  // namespace

// Uses the address, login and password that PrepareRegistration stored, so that method has to run
// first.
bool RegisterWithCredentialsHelper::Register() {
    InstallerLog::Info("Register ZVS");
    return RunRegistration(*this, MakeCredentialsRegisterCommand(address_, login_, password_),
                           address_, "register_helper successful", "register_helper failed");
}

RegisterOnNimbrelHelper::RegisterOnNimbrelHelper() : certificates_(false) {}

RegisterOnNimbrelHelper::~RegisterOnNimbrelHelper() = default;

// Fills the address, login and password for Register. Without the text UI they are taken from the
// options as given, with no check against the account API. In the wizard the dialog comes back
// until CheckCredentials accepts the input, and cancelling leaves by an exception.
void RegisterOnNimbrelHelper::PrepareRegistration() {
    address_ = RegistrationAddress();
    if (!TextUiActive) {
        login_ = OptionText(Options::login);
        password_ = OptionText(Options::password);
        return;
    }
    for (;;) {
        // The entries start from the options every time, not from what was typed before.
        newtComponent form = newtForm(nullptr, nullptr, 0);
        newtComponent login =
            newtEntry(-1, -1, Options::login, kLabelColumns, nullptr, kNewtFlagScroll);
        newtComponent password = newtEntry(-1, -1, Options::password, kLabelColumns, nullptr,
                                           kNewtFlagScroll | kNewtFlagPassword);
        newtGrid grid = newtCreateGrid(2, 2);
        AddRow(grid, 0, Label(kMsgLogin), login);
        AddRow(grid, 1, Label(kMsgPassword), password);
        const bool cancelled = RunDialogWithSubgrid(
            ConsoleMessage(kMsgTitle), ConsoleMessage(kMsgCredentialsText), nullptr, grid,
            ConsoleMessage(kMsgNext), ConsoleMessage(kMsgCancel), false, login, form);
        // The values belong to the entry components, which are destroyed together with the form,
        // so they must be copied before newtFormDestroy.
        login_ = OptionText(newtEntryGetValue(login));
        password_ = OptionText(newtEntryGetValue(password));
        newtFormDestroy(form);
        // Thrown only after the form is destroyed, so cancelling does not leak it. The exit code 0
        // makes a cancel by the user no failure.
        if (cancelled) throw ExitError(0);
        address_ = RegistrationAddress();
        if (CheckCredentials()) return;
    }
}

// Returns false both for rejected credentials and for a failed request, after telling the user
// which it was. The caller therefore needs no error handling of its own and just shows the dialog
// again.
bool RegisterOnNimbrelHelper::CheckCredentials() {
    InstallerLog::Info("Credentials checker begin. Address: %s, User: %s", address_.c_str(),
                       login_.c_str());
    // Building the endpoint and converting the texts are inside the try as well, so a
    // Common::Error from them ends in a message box like one from the request. Exceptions of other
    // types pass through to the caller.
    try {
        RegistrationEndpoint endpoint{NormalizeServerUrl(address_), Registration::ServerPort()};
        const Http::Credentials credentials{Common::ConvertFromUtf8(login_),
                                            Common::ConvertFromUtf8(password_)};
        NimbrelApiClient client(endpoint, credentials, certificates_.GetPath(), GetProxyOptions());
        const bool accepted = client.CheckCredentials();
        InstallerLog::Info("Credentials checker result: %s", accepted ? "true" : "false");
        // The message goes through "%s" so that a percent sign in it is not read as a format.
        if (!accepted) ShowErrorBox("%s", ConsoleMessage(kMsgWrongCredentials));
        return accepted;
    } catch (const Common::Error& error) {
        InstallerLog::Info("Credentials checker exception: %s", ErrorToString(error).c_str());
        if (error.GetCode() == kAccountUnavailableError) {
            ShowErrorBox("%s", ConsoleMessage(kMsgCannotConnect));
        } else {
            // Here the message itself is the format and takes the error code as its argument,
            // hence the cast to the int that a variadic call expects.
            ShowErrorBox(ConsoleMessage(kMsgUnexpectedError), static_cast<int>(error.GetCode()));
        }
        return false;
    }
}

// This helper registers only through the account, so a call to this method is a programming error
// and is reported as an internal one.
void RegisterOnNimbrelHelper::RegisterLocally() {
    ThrowInternalError("linux_install/registration/credentials_helper", __LINE__,
                       "Local registration on Nimbrel is impossible");
}

// Needs all three options; one missing skips the step. False stands for skipped as well as failed,
// and only the log tells them apart.
bool RegisterOnNimbrelHelper::InitQdmRole() {
    if (Options::qmsAddress == nullptr || Options::qmsLogin == nullptr ||
        Options::qmsPassword == nullptr) {
        InstallerLog::Info("Skip Init QDM - something (address/login/password) missed.");
        return false;
    }
    InstallerLog::Info("Init QDM");
    std::string output;
    const ToolCommand command =
        MakeQdmRoleCommand(Options::qmsAddress, Options::qmsLogin, Options::qmsPassword);
    // An exit code of 0 is the only result that counts as success.
    if (RunToolCommand(command, output) == 0) {
        InstallerLog::Info("Init QDM successful.");
        return true;
    }
    InstallerLog::Error("Failed to Init QDM.");
    return false;
}
