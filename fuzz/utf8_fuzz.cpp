// UTF-8 decoding of arbitrary bytes (file contents, environment, replies), and the UTF-16 to
// UTF-8 to UTF-16 round trip of arbitrary code units, lone surrogates included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "enterprise/common/strings/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string wide;
    Common::Utf8ToUtf16(wide, reinterpret_cast<const char*>(data), size);
    // At most one unit per byte (a pair takes four bytes).
    if (wide.size() > size) std::abort();
    std::u16string units(size / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    units = units.substr(0, units.find(u'\0'));
    std::string utf8;
    Common::Utf16ToUtf8(utf8, units.data(), units.size());
    std::u16string back;
    if (!Common::Utf8ToUtf16(back, utf8.data(), utf8.size()) || back != units) std::abort();
    return 0;
}
