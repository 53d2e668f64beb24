// The two lookups of the agent's host that registration needs.
#pragma once

#include <cstdint>
#include <string>

// The port of the agent's local HTTP service: the setting
// "Software/Veltran/Keepwell/Settings/ZVSHttpPort" read as a decimal text, 43234 when it
// cannot be read.
uint32_t GetHttpServerPortNumber();

// The machine's host name, empty when it cannot be read.
std::u16string GetHostName();
