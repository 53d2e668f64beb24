/*
 * Decodes and encodes Base64 with tables that the caller passes in. The decoder classifies each
 * unit through Entry, gathers 6-bit values into a group and writes three bytes for every four
 * values; padding or the end of the text closes a shorter group. The encoder does the reverse,
 * three bytes at a time, then handles the one or two bytes left. Neither checks the room in `out`,
 * so callers must size it beforehand.
 */
#include "enterprise/common/strings/base64.h"

#include <type_traits>

namespace Common {

namespace {

constexpr uint8_t E = kBase64Invalid;
constexpr uint8_t S = kBase64Skipped;
constexpr uint8_t P = kBase64Padding;

// The table entry of a unit; units above 127 are invalid (a narrow unit counts as unsigned).
template <typename Char>
uint8_t Entry(const uint8_t table[128], Char unit) {
    // Without the unsigned conversion a narrow unit above 127 could be negative, pass the range
    // test and index before the table.
    const auto value = static_cast<std::make_unsigned_t<Char>>(unit);
    return value > 127 ? kBase64Invalid : table[value];
}

// Skips the skipped units from `text` on; returns the first other one, or text_end.
template <typename Char>
const Char* SkipSkipped(const Char* text, const Char* text_end, const uint8_t table[128]) {
    while (text != text_end && Entry(table, *text) == kBase64Skipped) ++text;
    return text;
}

// The bytes of an incomplete group of two or three values; the low bits left over are ignored.
uint8_t* WriteIncompleteGroup(uint8_t* out, uint32_t group, int count) {
    // Two values hold 12 bits, one byte plus 4 spare bits; three hold 18, two bytes plus 2 spare.
    // "TQ" is 19 and 16, so the group is 1232, and 1232 >> 4 is 77, the letter 'M'.
    if (count == 2) {
        *out++ = static_cast<uint8_t>(group >> 4);
    } else {
        *out++ = static_cast<uint8_t>(group >> 10);
        *out++ = static_cast<uint8_t>(group >> 2);
    }
    return out;
}

}  // namespace

// The order must match the decoding table below: the character at index i decodes to i.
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
        const uint8_t entry = Entry(table, *text);
        if (entry == kBase64Skipped) continue;
        if (entry < 64) {
            group = group << 6 | entry;
            // Four values make 24 bits, written from the top byte down: "TWFu" is 19, 22, 5, 46
            // and gives "Man".
            if (++count == 4) {
                *out++ = static_cast<uint8_t>(group >> 16);
                *out++ = static_cast<uint8_t>(group >> 8);
                *out++ = static_cast<uint8_t>(group);
                group = 0;
                count = 0;
            }
            continue;
        }
        // Any other entry fails the whole text; bytes of earlier groups already stand in `out`, so
        // a null result says nothing about the buffer being untouched.
        if (entry != kBase64Padding) return nullptr;
        // Padding ends the data.
        if (count != 2 && count != 3) return nullptr;
        out = WriteIncompleteGroup(out, group, count);
        // After two values a second '=' is due, possibly behind skipped units. Lenient mode also
        // accepts "TQ=" with just one.
        if (count == 2) {
            const Char* next = SkipSkipped(text + 1, text_end, table);
            if (next != text_end && Entry(table, *next) == kBase64Padding) {
                text = next;
            } else if (strict) {
                return nullptr;
            }
        }
        // Once padded, only skipped units may follow; more data or a further '=' makes the text
        // invalid.
        return SkipSkipped(text + 1, text_end, table) == text_end ? out : nullptr;
    }
    if (count == 0) return out;
    // The text ended without padding. A single value carries 6 bits, too few for a byte, so it
    // fails even in lenient mode, while two or three values are accepted there.
    if (strict || count == 1) return nullptr;
    return WriteIncompleteGroup(out, group, count);
}

template <typename Char>
Char* Base64Encode(Char* out, const uint8_t* data, const uint8_t* data_end, const char alphabet[64],
                   bool pad) {
    // Masks to 6 bits, so callers may pass surplus high bits, as put(data[2]) does. The unsigned
    // char step avoids sign extension when Char is wider.
    auto put = [&](unsigned value) {
        *out++ = static_cast<Char>(static_cast<unsigned char>(alphabet[value & 63]));
    };
    for (; data_end - data >= 3; data += 3) {
        put(data[0] >> 2);
        put((data[0] & 3) << 4 | data[1] >> 4);
        put((data[1] & 15) << 2 | data[2] >> 6);
        put(data[2]);
    }
    // One byte gives two units, the second with 4 zero bits at its end: 'M' (77) gives 19 and 16,
    // "TQ", then "==" if padding is wanted.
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

// The template bodies are visible only here, so another character type needs an instantiation here
// and its extern declaration in the header.
template uint8_t* Base64Decode(uint8_t*, const char16_t*, const char16_t*, const uint8_t[128],
                               bool);
template uint8_t* Base64Decode(uint8_t*, const char*, const char*, const uint8_t[128], bool);
template char16_t* Base64Encode(char16_t*, const uint8_t*, const uint8_t*, const char[64], bool);
template char* Base64Encode(char*, const uint8_t*, const uint8_t*, const char[64], bool);

}  // namespace Common
