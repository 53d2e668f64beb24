/*
 * Encodes text in one pass: the output is sized for 4 characters per started group of 3 bytes (4
 * bytes give 8), then cut to the end the encoder returns.
 */
#include "linux_install/registration/base64_encode.h"

#include <cstdint>

#include "enterprise/common/strings/base64.h"

std::string Base64EncodeString(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3), '\0');
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    char* end = Common::Base64Encode(out.data(), bytes, bytes + text.size(),
                                     Common::kBase64StandardAlphabet, true);
    out.resize(end - out.data());
    return out;
}
