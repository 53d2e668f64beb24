// Base64 of narrow texts for the registration tool's and the role script's command lines.
#pragma once

#include <string>

// Standard base64 (RFC 4648 alphabet, "=" padding) of the bytes of `text`: 4 * ((n + 2) / 3)
// characters for n bytes.
std::string Base64EncodeString(const std::string& text);
