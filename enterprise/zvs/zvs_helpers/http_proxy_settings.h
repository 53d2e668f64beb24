// The HTTP proxy as the installer keeps it, and its copy in the registry, where the installed
// agent reads it too ("Software\Veltran\Global\HttpProxy").
#pragma once

#include <cstdint>
#include <string>

struct HttpProxySettings {
    std::string host;  // empty: no proxy
    uint16_t port = 80;
    std::string login;
    std::string password;
};

// False only when "Enabled" could not be written; the other values are written after it.
bool SaveProxySettings(const HttpProxySettings& settings);
// True when the registry enables a proxy with a host and a non-zero port; fills the fields
// from the values that can be read and leaves the others as they were.
bool LoadProxySettings(HttpProxySettings& settings);
