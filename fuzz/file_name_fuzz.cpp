// The file-name conversion over arbitrary bytes: every name read from the system must convert
// back to exactly its bytes (undecodable bytes and the characters that would read like them
// included), and a UTF-16 name that converts at all must come back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file/unix/file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data),
                            strnlen(reinterpret_cast<const char*>(data), size));
    const std::u16string name = Common::FileNameFromSystem(bytes.c_str());
    if (Common::FileNameToSystem(name.c_str()) != bytes) std::abort();

    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    units = units.substr(0, units.find(u'\0'));
    const std::string system = Common::FileNameToSystem(units.c_str());
    if (system.empty()) return 0;
    if (Common::FileNameToSystem(Common::FileNameFromSystem(system.c_str()).c_str()) != system)
        std::abort();
    return 0;
}
