#include "enterprise/common/strings/base64.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Common {

namespace {

constexpr uint8_t E = kBase64Invalid;
constexpr uint8_t S = kBase64Skipped;
constexpr uint8_t P = kBase64Padding;

// The table entry of a unit; units above 127 are invalid (a narrow unit counts as unsigned).
template <typename Char>
uint8_t Entry(const uint8_t table[128], Char unit) {
    const auto value = static_cast<std::make_unsigned_t<Char>>(unit);
    return value > 127 ? kBase64Invalid : table[value];
}

// Skips the skipped units from `text` on; returns the first other one, or text_end.
template <typename Char>
const Char* SkipSkipped(const Char* text, const Char* text_end, const uint8_t table[128]) {
    while (text != text_end && Entry(table, *text) == kBase64Skipped) ++text;
    return text;
}

// Whole groups of four values from `text` on, one check per group: the common case of a long
// text with no unit to skip. Returns where it stopped.
template <typename Char>
const Char* DecodeGroups(uint8_t*& out, const Char* text, const Char* text_end,
                         const uint8_t table[128]) {
    using Unit = std::make_unsigned_t<Char>;
    uint8_t* o = out;
    for (; text_end - text >= 4; text += 4) {
        const Unit u0 = static_cast<Unit>(text[0]), u1 = static_cast<Unit>(text[1]),
                   u2 = static_cast<Unit>(text[2]), u3 = static_cast<Unit>(text[3]);
        if ((u0 | u1 | u2 | u3) > 127) break;
        // Values are 0-63; invalid, skipped and padding entries are all above.
        const uint32_t e0 = table[u0], e1 = table[u1], e2 = table[u2], e3 = table[u3];
        if ((e0 | e1 | e2 | e3) > 63) break;
        const uint32_t group = e0 << 18 | e1 << 12 | e2 << 6 | e3;
        o[0] = static_cast<uint8_t>(group >> 16);
        o[1] = static_cast<uint8_t>(group >> 8);
        o[2] = static_cast<uint8_t>(group);
        o += 3;
    }
    out = o;
    return text;
}

template <typename Char>
Char Letter(const char alphabet[64], uint64_t value) {
    return static_cast<Char>(static_cast<unsigned char>(alphabet[value & 63]));
}

// From this many bytes on, the encoder first makes a table of every pair of characters (the
// alphabet is the caller's), which halves its lookups; on shorter data making the table would
// cost more than it saves.
constexpr ptrdiff_t kPairTableFrom = 32 * 1024;

// Encodes two groups at a time while eight bytes remain (one load of eight bytes, of which
// the first six are the groups), through the table of pairs.
template <typename Char>
Char* EncodeWithPairs(Char* out, const uint8_t*& data, const uint8_t* data_end,
                      const char alphabet[64]) {
    using Pair = std::conditional_t<sizeof(Char) == 1, uint16_t, uint32_t>;
    Pair pairs[4096];
    for (unsigned i = 0; i < 4096; ++i) {
        const Char two[2] = {Letter<Char>(alphabet, i >> 6), Letter<Char>(alphabet, i)};
        std::memcpy(&pairs[i], two, sizeof two);
    }
    for (; data_end - data >= 8; data += 6) {
        uint64_t bytes;
        std::memcpy(&bytes, data, sizeof bytes);
        bytes = __builtin_bswap64(bytes);
        const Pair four[4] = {pairs[bytes >> 52], pairs[bytes >> 40 & 4095],
                              pairs[bytes >> 28 & 4095], pairs[bytes >> 16 & 4095]};
        std::memcpy(out, four, sizeof four);
        out += 8;
    }
    return out;
}

// The bytes of an incomplete group of two or three values; the low bits left over are ignored.
uint8_t* WriteIncompleteGroup(uint8_t* out, uint32_t group, int count) {
    if (count == 2) {
        *out++ = static_cast<uint8_t>(group >> 4);
    } else {
        *out++ = static_cast<uint8_t>(group >> 10);
        *out++ = static_cast<uint8_t>(group >> 2);
    }
    return out;
}

}  // namespace

const char kBase64StandardAlphabet[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// clang-format off
const uint8_t kBase64StandardDecodeTable[128] = {
    E,  E,  E,  E,  E,  E,  E,  E,  E,  S,  S,  E,  E,  S,  E,  E,
    E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,
    S,  E,  E,  E,  E,  E,  E,  E,  E,  E,  E,  62, E,  E,  E,  63,
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, E,  E,  E,  P,  E,  E,
    E,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, E,  E,  E,  E,  E,
    E,  26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, E,  E,  E,  E,  E,
};
// clang-format on

template <typename Char>
uint8_t* Base64Decode(uint8_t* out, const Char* text, const Char* text_end,
                      const uint8_t table[128], bool strict) {
    uint32_t group = 0;  // the values of the current group, 6 bits each
    int count = 0;
    for (; text != text_end; ++text) {
        if (count == 0) {
            text = DecodeGroups(out, text, text_end, table);
            if (text == text_end) break;
        }
        const uint8_t entry = Entry(table, *text);
        if (entry == kBase64Skipped) continue;
        if (entry < 64) {
            group = group << 6 | entry;
            if (++count == 4) {
                *out++ = static_cast<uint8_t>(group >> 16);
                *out++ = static_cast<uint8_t>(group >> 8);
                *out++ = static_cast<uint8_t>(group);
                group = 0;
                count = 0;
            }
            continue;
        }
        if (entry != kBase64Padding) return nullptr;
        // Padding ends the data.
        if (count != 2 && count != 3) return nullptr;
        out = WriteIncompleteGroup(out, group, count);
        if (count == 2) {
            const Char* next = SkipSkipped(text + 1, text_end, table);
            if (next != text_end && Entry(table, *next) == kBase64Padding) {
                text = next;
            } else if (strict) {
                return nullptr;
            }
        }
        return SkipSkipped(text + 1, text_end, table) == text_end ? out : nullptr;
    }
    if (count == 0) return out;
    if (strict || count == 1) return nullptr;
    return WriteIncompleteGroup(out, group, count);
}

template <typename Char>
Char* Base64Encode(Char* out, const uint8_t* data, const uint8_t* data_end, const char alphabet[64],
                   bool pad) {
    auto put = [&](unsigned value) { *out++ = Letter<Char>(alphabet, value); };
    if (data_end - data >= kPairTableFrom) out = EncodeWithPairs(out, data, data_end, alphabet);
    for (; data_end - data >= 3; data += 3) {
        const uint32_t group = static_cast<uint32_t>(data[0]) << 16 | data[1] << 8 | data[2];
        const Char four[4] = {Letter<Char>(alphabet, group >> 18),
                              Letter<Char>(alphabet, group >> 12),
                              Letter<Char>(alphabet, group >> 6), Letter<Char>(alphabet, group)};
        std::memcpy(out, four, sizeof four);
        out += 4;
    }
    if (data_end - data == 1) {
        put(data[0] >> 2);
        put((data[0] & 3) << 4);
        if (pad) {
            *out++ = '=';
            *out++ = '=';
        }
    } else if (data_end - data == 2) {
        put(data[0] >> 2);
        put((data[0] & 3) << 4 | data[1] >> 4);
        put((data[1] & 15) << 2);
        if (pad) *out++ = '=';
    }
    return out;
}

template uint8_t* Base64Decode(uint8_t*, const char16_t*, const char16_t*, const uint8_t[128],
                               bool);
template uint8_t* Base64Decode(uint8_t*, const char*, const char*, const uint8_t[128], bool);
template char16_t* Base64Encode(char16_t*, const uint8_t*, const uint8_t*, const char[64], bool);
template char* Base64Encode(char*, const uint8_t*, const uint8_t*, const char[64], bool);

}  // namespace Common
