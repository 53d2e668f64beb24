// Base64 decoding of the installer's narrow texts (the injected registration address, the
// upgrade tool's messages), over the core's decoder.
#pragma once

#include <cstdint>
#include <string>

#include "enterprise/common/strings/base64.h"

// The URL-safe table: "-" 62, "_" 63 and "." decoding like "A"; "=" pads; tab, line feed,
// carriage return and blank are skipped; "+", "/" and everything else are invalid.
extern const uint8_t kBase64UrlSafeDecodeTable[128];
// The standard table of RFC 4648 is the core's Common::kBase64StandardDecodeTable.

// Decodes [begin, end) into `out` (room for three bytes per four characters, rounded up);
// the end of the bytes written, or null when the text is not valid base64 for `table`.
inline uint8_t* Base64DecodeRange(uint8_t* out, const char* begin, const char* end,
                                  const uint8_t table[128], bool strict) {
    return Common::Base64Decode(out, begin, end, table, strict);
}

// The bytes of a URL-safe text decoded leniently; empty for an empty or invalid text.
std::string Base64DecodeString(const std::string& text);
