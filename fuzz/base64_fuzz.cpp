// Base64 decoding of arbitrary UTF-16 text (the registry's binary values) and of arbitrary
// narrow text (the installer's injected data), in both modes, and the encode-decode round trip
// of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "enterprise/common/strings/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> text(size / 2);
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    // Exactly the room the decoder may use, so that AddressSanitizer sees any overrun; a heap
    // block even when empty, since a null output would read as a refusal.
    const size_t room = (text.size() + 3) / 4 * 3;
    const std::unique_ptr<uint8_t[]> decoded(new uint8_t[room]);
    for (bool strict : {true, false}) {
        const uint8_t* end =
            Common::Base64Decode(decoded.get(), text.data(), text.data() + text.size(),
                                 Common::kBase64StandardDecodeTable, strict);
        if (end != nullptr && (end < decoded.get() || end > decoded.get() + room)) std::abort();
    }
    const char* narrow = reinterpret_cast<const char*>(data);
    const size_t narrow_room = (size + 3) / 4 * 3;
    const std::unique_ptr<uint8_t[]> narrow_decoded(new uint8_t[narrow_room]);
    for (bool strict : {true, false}) {
        const uint8_t* end = Common::Base64Decode(narrow_decoded.get(), narrow, narrow + size,
                                                  Common::kBase64StandardDecodeTable, strict);
        if (end != nullptr &&
            (end < narrow_decoded.get() || end > narrow_decoded.get() + narrow_room))
            std::abort();
    }

    std::vector<char16_t> encoded((size + 2) / 3 * 4 + 1);
    std::vector<uint8_t> back(size + 1);
    for (bool pad : {true, false}) {
        char16_t* end = Common::Base64Encode(encoded.data(), data, data + size,
                                             Common::kBase64StandardAlphabet, pad);
        const uint8_t* back_end = Common::Base64Decode(back.data(), encoded.data(), end,
                                                       Common::kBase64StandardDecodeTable, pad);
        if (back_end == nullptr || static_cast<size_t>(back_end - back.data()) != size ||
            (size != 0 && std::memcmp(back.data(), data, size) != 0))
            std::abort();
    }
    return 0;
}
