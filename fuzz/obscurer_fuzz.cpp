// Reveals fuzzed texts (pairs of bytes as UTF-16 units, low byte first) and checks that the
// same units, obscured, are revealed unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "enterprise/serialize/blowfish_obscurer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto obscurer = Serialization::CreateBlowfishObscurer();
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    }
    obscurer->Reveal(text);
    if (obscurer->Reveal(obscurer->Obscure(text)) != text) std::abort();
    return 0;
}
