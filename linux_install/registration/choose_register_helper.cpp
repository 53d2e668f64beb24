#include "linux_install/registration/register_helper.h"

// A token wins over everything else; OAuth2 needs both its switch and a given address; the rest
// uses account credentials.
std::unique_ptr<RegisterHelper> ChooseRegisterHelper() {
    if (Options::token != nullptr) return std::make_unique<RegisterMspWithTokenHelper>();
    if (OAuth2Allowed && Options::nimbrel != nullptr)
        return std::make_unique<RegisterMspOauth2Helper>();
    return std::make_unique<RegisterOnNimbrelHelper>();
}
