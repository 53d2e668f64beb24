/*
 * Loads ICU data from the resource archive and hands it over in a memory record. uprv_mapFile
 * derives a member name from the path, reads the member into a heap array and, on success, passes
 * ownership of it to the record; uprv_unmapFile frees it. A failed mapping leaves the record
 * untouched.
 */
#include "core/common/resource/icu_data_hook.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "core/common/resource/resource_file.h"

namespace Common {

namespace {

constexpr char kItemPrefix[] = "./icudt38l/";
constexpr char kCommonDataPath[] = "./icudt38l.dat";
constexpr uint32_t kMinimumDataSize = 24;  // a data header at least

}  // namespace

bool uprv_mapFile(IcuDataMemory* record, const char* path) {
    if (path == nullptr) return false;
    std::string name;
    if (std::strncmp(path, kItemPrefix, sizeof kItemPrefix - 1) == 0) {
        // "./icudt38l/coll/root.res" becomes "coll/root.res" here and "coll_root.res" after the
        // replacement below.
        name = path + sizeof kItemPrefix - 1;
    } else if (std::strcmp(path, kCommonDataPath) == 0) {
        name = path + 2;
    } else {
        return false;
    }
    std::replace(name.begin(), name.end(), '/', '_');
    uint32_t size = 0;
    std::unique_ptr<unsigned char[]> data = ReadResourceFile(name.c_str(), size);
    // The upper limit keeps the cast to the record's signed 32-bit length from overflowing.
    if (!data || size < kMinimumDataSize || size > INT32_MAX) return false;
    record->header = data.get();
    record->mapping_address = data.get();
    record->length = static_cast<int32_t>(size);
    record->map = data.release();
    return true;
}

void uprv_unmapFile(IcuDataMemory* record) {
    if (record == nullptr || record->map == nullptr) return;
    delete[] static_cast<unsigned char*>(record->map);
    record->header = nullptr;
    record->mapping_address = nullptr;
    record->map = nullptr;
    record->length = 0;
}

}  // namespace Common
