// Random version-4 GUIDs and their text form.
#pragma once

#include <cstdint>
#include <string>

namespace Common {

// Marks the byte order of a GUID's numeric fields: the machine's own.
struct LittleEndian {};

template <class ByteOrder>
struct GuidTemplate {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

using Guid = GuidTemplate<LittleEndian>;

constexpr int kRandomGuid = 0;

// Only kRandomGuid is supported; any other kind is reported and leaves `guid` untouched.
bool GenerateGuid(Guid& guid, int kind = kRandomGuid);

constexpr size_t kGuidTextSize = 37;  // 36 characters and the terminating zero

// Writes XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX (upper case, no braces) into `text`.
void FormatGuid(const Guid& guid, char* text);
std::string GuidToString(const Guid& guid);

}  // namespace Common
