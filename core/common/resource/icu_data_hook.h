// The mapping of ICU data paths to members of the resource archive: "./icudt38l/<item>" names
// the member "<item>" with every '/' turned into '_', "./icudt38l.dat" the common data file.
// The functions keep C++ linkage in this namespace, so they never replace the data loading of
// the system's ICU, whose C symbols carry the same names.
#pragma once

#include <cstdint>

namespace Common {

// The fields of ICU's data memory record that a mapping fills.
struct IcuDataMemory {
    const void* header;
    const void* mapping_address;
    void* map;
    int32_t length;
};

// Reads the member that `path` names into `record`; false for any other path or when the
// member is missing or shorter than 24 bytes.
bool uprv_mapFile(IcuDataMemory* record, const char* path);
// Frees what uprv_mapFile stored and clears the record.
void uprv_unmapFile(IcuDataMemory* record);

}  // namespace Common
