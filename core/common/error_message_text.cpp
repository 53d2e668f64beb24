/*
 * Picks the display text of an error in two stages: the head's own text first, then a small table
 * that maps file-layer codes to catalog message numbers. A code found in neither place yields an
 * empty string.
 */
#include "core/common/error_message_text.h"

#include <cstdint>

#include "core/common/messages.h"

namespace Common {

namespace {

struct CodeMessage {
    uint32_t code;
    uint32_t message;
};

// 0x40018 has no text of its own.
constexpr CodeMessage kFileLayerMessages[] = {
    {0x40001, 3287}, {0x40002, 3275}, {0x40003, 3293}, {0x40004, 3274}, {0x40005, 3291},
    {0x40006, 3285}, {0x40007, 3284}, {0x40008, 3288}, {0x40009, 3289}, {0x4000A, 3272},
    {0x4000B, 3282}, {0x4000C, 3286}, {0x4000D, 3271}, {0x4000E, 3292}, {0x4000F, 3270},
    {0x40010, 3273}, {0x40011, 3280}, {0x40012, 3281}, {0x40013, 3268}, {0x40014, 3267},
    {0x40015, 3277}, {0x40016, 3278}, {0x40017, 3276}, {0x40019, 3269}, {0x4001A, 3290},
};

}  // namespace

Processor::String ErrorToMessageText(const Error& error) {
    const std::u16string text = error.GetText();
    if (!text.empty()) return Processor::String(text.c_str());
    // Code 0x40002 without a text of its own gives message 3275, while 0x40018 matches no entry
    // and falls through.
    for (const CodeMessage& entry : kFileLayerMessages) {
        if (entry.code == error.GetCode()) return Processor::String(GetMessageText(entry.message));
    }
    return Processor::String();
}

}  // namespace Common
