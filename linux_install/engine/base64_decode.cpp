/*
 * Provides the URL-safe alphabet and a string form of the core's decoder, which works on raw
 * buffers.
 */
#include "linux_install/engine/base64_decode.h"

#include <vector>

namespace {

// The short names keep the table in even rows of 16, so a character's row and column are the two
// hex digits of its code: "-" is 0x2D, row 2, column 13.
constexpr uint8_t E = Common::kBase64Invalid;
constexpr uint8_t S = Common::kBase64Skipped;
constexpr uint8_t P = Common::kBase64Padding;

}  // namespace

// clang-format off
const uint8_t kBase64UrlSafeDecodeTable[128] = {
    E,  E,  E,  E,  E,  E,  E,  E,  E,  S,  S,  E,  E,  S,  E,  E,
    E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,
    S,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  62, 0,  E,
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, E,  E,  E,  P,  E,  E,
    E,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, E,  E,  E,  E,  63,
    E,  26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, E,  E,  E,  E,  E,
};
// clang-format on

std::string Base64DecodeString(const std::string& text) {
    if (text.empty()) return std::string();
    // The size is never below three bytes per four characters, rounded up: 4 characters get 4
    // bytes and decode to at most 3.
    std::vector<uint8_t> bytes((text.size() * 3 + 6) / 4, 0);
    const uint8_t* end = Base64DecodeRange(bytes.data(), text.data(), text.data() + text.size(),
                                           kBase64UrlSafeDecodeTable, false);
    if (end == nullptr) return std::string();
    // The length comes from the end pointer, so zero bytes in the decoded data are kept.
    return std::string(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<size_t>(end - bytes.data()));
}
