// Little-endian loads and stores of 16-, 32- and 64-bit fields, whatever the host's byte order:
// zip records, catalogs, serialized errors and backup streams all store their numbers so. The
// pointers need no alignment.
#pragma once

#include <cstdint>
#include <string>

namespace Common {

// Reads exactly two bytes, so the caller must have checked that both lie inside its buffer.
inline uint16_t LoadLe16(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    // The bytes promote to int before the shift, so nothing is lost: 0x34 0x12 gives 0x1234.
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t LoadLe32(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    // Each byte is widened to unsigned first; as a promoted int, a top byte of 0x80 or more would
    // not fit after the shift by 24.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint64_t LoadLe64(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    // The high half must be 64 bits wide before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return static_cast<uint64_t>(LoadLe32(p)) | static_cast<uint64_t>(LoadLe32(p + 4)) << 32;
}

inline void StoreLe16(void* at, uint16_t value) {
    auto* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void StoreLe32(void* at, uint32_t value) {
    auto* p = static_cast<unsigned char*>(at);
    // The cast keeps the low half, so 0x12345678 is stored as 78 56 34 12.
    StoreLe16(p, static_cast<uint16_t>(value));
    StoreLe16(p + 2, static_cast<uint16_t>(value >> 16));
}

inline void StoreLe64(void* at, uint64_t value) {
    auto* p = static_cast<unsigned char*>(at);
    StoreLe32(p, static_cast<uint32_t>(value));
    StoreLe32(p + 4, static_cast<uint32_t>(value >> 32));
}

inline void AppendLe16(std::string& out, uint16_t value) {
    char bytes[2];
    StoreLe16(bytes, value);
    // The explicit length keeps zero bytes, and the array has no terminator.
    out.append(bytes, sizeof bytes);
}

inline void AppendLe32(std::string& out, uint32_t value) {
    char bytes[4];
    StoreLe32(bytes, value);
    out.append(bytes, sizeof bytes);
}

inline void AppendLe64(std::string& out, uint64_t value) {
    char bytes[8];
    StoreLe64(bytes, value);
    out.append(bytes, sizeof bytes);
}

}  // namespace Common
