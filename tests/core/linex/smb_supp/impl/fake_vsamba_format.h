// The field form of fake_vsamba_helper's files: "x" and the bytes in hexadecimal, so that any
// argument or output fits between blanks. Header-only: helper programs link no test library.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace smb_test {

inline std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex = "x";  // never empty
    for (const unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

inline std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (size_t at = 1; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// A count, then that many fields of the hexadecimal form ("*" stays "*", meaning any argument).
inline std::vector<std::string> ReadCountedFields(std::istream& in) {
    size_t count = 0;
    in >> count;
    std::vector<std::string> fields;
    std::string value;
    for (size_t i = 0; i < count && in >> value; ++i)
        fields.push_back(value == "*" ? value : Unhex(value));
    return fields;
}

}  // namespace smb_test
