// Hexadecimal forms of UTF-16 units and bytes, as helper programs take them in their commands
// ("0041,00E9" and "41C3A9") and print them back ("-" for none). Header-only: helper programs
// link no test library.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

inline std::u16string ParseHexUnits(const char* text) {
    std::u16string units;
    while (*text != 0) {
        char* end = nullptr;
        units.push_back(static_cast<char16_t>(std::strtoul(text, &end, 16)));
        text = *end == ',' ? end + 1 : end;
    }
    return units;
}

inline std::string ParseHexBytes(const char* text) {
    std::string bytes;
    for (; text[0] != 0 && text[1] != 0; text += 2) {
        const char pair[3] = {text[0], text[1], 0};
        bytes.push_back(static_cast<char>(std::strtoul(pair, nullptr, 16)));
    }
    return bytes;
}

inline void PrintHexUnits(const char16_t* units, size_t count) {
    if (count == 0) std::printf("-");
    for (size_t k = 0; k < count; ++k)
        std::printf("%s%04X", k ? "," : "", static_cast<unsigned>(units[k]));
    std::printf("\n");
}

inline void PrintHexBytes(const char* bytes, size_t count) {
    if (count == 0) std::printf("-");
    for (size_t k = 0; k < count; ++k) std::printf("%02X", static_cast<unsigned char>(bytes[k]));
    std::printf("\n");
}

}  // namespace test_support
