// The device authorization request of the OAuth2 flow and the texts it shows.
#pragma once

#include <cstdint>
#include <string>

#include "enterprise/tools/register_agent/server_api_client.h"

// Asks the server behind `url` for a device code and a user code, with this machine's host name
// as the display name. Throws OAuth2Error for a status outside 200-299, FatalError when the
// request fails.
DeviceAuthorizationData RequestDeviceAuthorization(ServerApiClient& client, const std::string& url);

// "<code> (expires in hh:mm:ss)" in UTF-8: the time left of `expires_in` seconds from `start`,
// 00:00:00 once they have passed.
std::string FormatExpiryCountdown(const std::string& code, int64_t start, uint32_t expires_in);

// "Failed to connect to machine '<url>'. HTTP status code: <status>."
std::u16string FormatConnectionError(const std::string& url, int32_t status);

// The held copy of `text` in a process-wide set, which keeps it at one address until exit (the
// console conversion caches by address).
const char16_t* KeepFormattedText(const std::u16string& text);
