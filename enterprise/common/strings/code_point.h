// Code-point arithmetic of UTF-16 and UTF-8: surrogates, sequence lengths, encoding and decoding
// of one code point. What counts as invalid (overlong forms, encoded surrogates, non-characters)
// is each caller's own policy, so nothing here refuses a value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Common {

constexpr uint32_t kMaxCodePoint = 0x10FFFF;
constexpr char16_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// The code point of a high and a low surrogate.
constexpr uint32_t CombineSurrogates(uint32_t high, uint32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Stores a code point as one UTF-16 unit, or as a surrogate pair from U+10000 on (at most
// kMaxCodePoint); returns the end of what was stored.
inline char16_t* PutUtf16(char16_t* out, uint32_t code_point) {
    if (code_point < 0x10000) {
        *out++ = static_cast<char16_t>(code_point);
        return out;
    }
    code_point -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (code_point >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
    return out;
}

constexpr bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence that `lead` begins, read from its bit pattern alone: 1 to 4,
// or 0 for a continuation byte and for 0xF8 to 0xFF.
constexpr size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

// The value of a sequence of `length` bytes (1 to 4) whose lead byte gave that length, from the
// payload bits of its bytes; the caller checks the continuation bytes.
constexpr uint32_t DecodeUtf8Bits(const unsigned char* at, size_t length) {
    uint32_t value = at[0] & (length == 1 ? 0x7Fu : 0x7Fu >> length);
    for (size_t k = 1; k < length; ++k) value = value << 6 | (at[k] & 0x3Fu);
    return value;
}

// The number of bytes of the shortest UTF-8 form of `code_point`; a longer sequence with that
// value is overlong.
constexpr size_t Utf8Length(uint32_t code_point) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

// Writes the shortest UTF-8 form of `code_point` (a surrogate becomes its 3-byte form) and
// returns the end of what was written.
inline char* PutUtf8(char* out, uint32_t code_point) {
    switch (Utf8Length(code_point)) {
        case 1:
            *out++ = static_cast<char>(code_point);
            break;
        case 2:
            *out++ = static_cast<char>(0xC0 | code_point >> 6);
            *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
            break;
        case 3:
            *out++ = static_cast<char>(0xE0 | code_point >> 12);
            *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
            *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
            break;
        default:
            *out++ = static_cast<char>(0xF0 | code_point >> 18);
            *out++ = static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
            *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
            *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
            break;
    }
    return out;
}

}  // namespace Common
