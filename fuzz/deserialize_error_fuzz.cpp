// Serialized errors come from other processes (the upgrade tool's error payloads): decoding
// must stay inside the input, and what it rebuilds must survive another round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/common/error_serialization.h"
#include "core/common/error_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    const Common::Error error = Common::DeserializeError(data, static_cast<uint32_t>(size));
    const std::u16string text = Common::GetErrorText(error);
    uint32_t length = 0;
    const std::unique_ptr<unsigned char[]> bytes = Common::SerializeError(error, length);
    const Common::Error again = Common::DeserializeError(bytes.get(), length);
    if (Common::GetErrorText(again) != text) __builtin_trap();
    return 0;
}
