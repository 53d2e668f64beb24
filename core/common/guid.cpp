/*
 * Makes a GUID by filling all 16 bytes with random data and then overwriting the bits that mark
 * its variant and version; the rest of the code prints it as hexadecimal.
 */
#include "core/common/guid.h"

#include <cstdio>

#include "core/common/random.h"
#include "core/common/safe_assert.h"

namespace Common {

bool GenerateGuid(Guid& guid, int kind) {
    if (kind != kRandomGuid) {
        COMMON_SAFE_ASSERT(false, "core/common/guid", 65);
        return false;
    }
    // The weak device never fails: it falls back to the C library's generator.
    GetRandomBytes(&guid, sizeof(guid), false);
    // The top two bits become binary 10, the variant mark: 0xFF turns into 0xBF.
    guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
    // The top digit becomes the version: 0xABCD turns into 0x4BCD.
    guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);
    return true;
}

void FormatGuid(const Guid& guid, char* text) {
    std::snprintf(text, kGuidTextSize, "%08X-%04hX-%04hX-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  guid.Data1, guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2],
                  guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

std::string GuidToString(const Guid& guid) {
    char text[kGuidTextSize];
    FormatGuid(guid, text);
    return text;
}

}  // namespace Common
