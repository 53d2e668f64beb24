// Base64 (RFC 4648, section 4) between bytes and text, with caller-supplied tables. The text is
// UTF-16 (registry values, the obscurer) or narrow (the installer's own data); both share one
// implementation over the character type.
#pragma once

#include <cstdint>

namespace Common {

// Decoding-table entries besides the 6-bit values 0-63.
constexpr uint8_t kBase64Invalid = 64;
constexpr uint8_t kBase64Skipped = 65;
constexpr uint8_t kBase64Padding = 66;

// The standard alphabet and its decoding table ('=' pads; tab, LF, CR and space are skipped).
extern const char kBase64StandardAlphabet[65];
extern const uint8_t kBase64StandardDecodeTable[128];

// Decodes [text, text_end) into `out`, which has room for three bytes per four units (rounded
// up). Returns the end of the bytes written, or null when the text is not valid. Strict mode
// requires complete groups and both padding characters after two values. Units above 127 are
// invalid. Char is char16_t or char.
template <typename Char>
uint8_t* Base64Decode(uint8_t* out, const Char* text, const Char* text_end,
                      const uint8_t table[128], bool strict);

// Encodes [data, data_end) into `out`, which has room for four units per three bytes (rounded
// up). Returns the end of the units written; no terminator, no line breaks.
template <typename Char>
Char* Base64Encode(Char* out, const uint8_t* data, const uint8_t* data_end, const char alphabet[64],
                   bool pad);

extern template uint8_t* Base64Decode(uint8_t*, const char16_t*, const char16_t*,
                                      const uint8_t[128], bool);
extern template uint8_t* Base64Decode(uint8_t*, const char*, const char*, const uint8_t[128], bool);
extern template char16_t* Base64Encode(char16_t*, const uint8_t*, const uint8_t*, const char[64],
                                       bool);
extern template char* Base64Encode(char*, const uint8_t*, const uint8_t*, const char[64], bool);

}  // namespace Common
