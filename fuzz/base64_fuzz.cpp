// Base64 decoding of arbitrary UTF-16 text (the registry's binary values), in both modes, and
// the encode-decode round trip of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "enterprise/common/strings/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> text(size / 2);
    std::memcpy(text.data(), data, text.size() * 2);
    // Exactly the room the decoder may use, so that AddressSanitizer sees any overrun.
    std::vector<uint8_t> decoded((text.size() + 3) / 4 * 3);
    for (bool strict : {true, false}) {
        const uint8_t* end =
            Common::Base64Decode(decoded.data(), text.data(), text.data() + text.size(),
                                 Common::kBase64StandardDecodeTable, strict);
        if (end != nullptr && (end < decoded.data() || end > decoded.data() + decoded.size()))
            std::abort();
    }

    std::vector<char16_t> encoded((size + 2) / 3 * 4);
    for (bool pad : {true, false}) {
        char16_t* end = Common::Base64Encode(encoded.data(), data, data + size,
                                             Common::kBase64StandardAlphabet, pad);
        std::vector<uint8_t> back((encoded.size() + 3) / 4 * 3);
        const uint8_t* back_end = Common::Base64Decode(back.data(), encoded.data(), end,
                                                       Common::kBase64StandardDecodeTable, pad);
        if (back_end == nullptr || static_cast<size_t>(back_end - back.data()) != size ||
            (size != 0 && std::memcmp(back.data(), data, size) != 0))
            std::abort();
    }
    return 0;
}
