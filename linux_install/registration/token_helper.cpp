// Registration with a token: taken from the command line, or obtained by the OAuth2 helper.
#include "linux_install/engine/installer_errors.h"
#include "linux_install/registration/register_helper.h"
#include "linux_install/registration/registration_seams.h"
#include "linux_install/registration/registration_tool.h"

// Copies the command line options into the helper, where Register later reads them. A missing
// address becomes an empty string.
void RegisterMspWithTokenHelper::PrepareRegistration() {
    address_ = Options::nimbrel != nullptr ? Options::nimbrel : "";
    port_ = Registration::ServerPort();
    // Without the option `token_` keeps what it had, as a std::string must not be assigned a null
    // pointer.
    if (Options::token != nullptr) token_ = Options::token;
}

void RegisterMspWithTokenHelper::RegisterLocally() {
    ThrowInternalError("linux_install/registration/token_helper", __LINE__,
                       "Local registration on Nimbrel is impossible");
}

bool RegisterMspWithTokenHelper::Register() {
    // The command is built on each call, so it uses the address and token held at that moment; the
    // helper passes itself along to show the error box.
    return RunRegistration(*this, MakeTokenRegisterCommand(address_, token_), address_,
                           "RegisterAgent tool successful", "RegisterAgent tool failed");
}
