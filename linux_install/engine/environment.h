// What the installer reads from its environment: the user behind sudo, whether a graphical
// display is set, and the injected data.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// The user id in SUDO_UID when the user database knows it, else 0.
uid_t GetSudoUid();

// True when DISPLAY is set, even to an empty value.
bool IsDisplaySet();

// Field `index` of VELTRAN_INJECTED_DATA, whose fields are separated by "~" (no escaping);
// empty when the variable is unset, begins with "incipiens" (no data) or has fewer fields.
// Field 0 is the registration server's address in base64.
std::string GetInjectedParameter(uint32_t index);
