#include "processor/converter_utf8.h"

#include <algorithm>

#include "core/common/safe_assert.h"
#include "processor/converter_strings.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/converter_utf8";

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The code point of a valid sequence at `s` whose lead byte needs `n` bytes in all, the bytes
// being readable; -1 for an invalid, overlong or surrogate sequence or one above U+10FFFF.
inline int32_t SequenceOf2(const uint8_t* s) {
    if (!IsContinuation(s[1])) return -1;
    return static_cast<int32_t>((s[0] & 0x1Fu) << 6 | (s[1] & 0x3Fu));
}

inline int32_t SequenceOf3(const uint8_t* s) {
    const uint32_t c = (s[0] & 0x0Fu) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
    const bool valid =
        IsContinuation(s[1]) & IsContinuation(s[2]) & (c >= 0x800) & ((c & 0xF800) != 0xD800);
    return valid ? static_cast<int32_t>(c) : -1;
}

inline int32_t SequenceOf4(const uint8_t* s) {
    const uint32_t c =
        (s[0] & 0x07u) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
    const bool valid = IsContinuation(s[1]) & IsContinuation(s[2]) & IsContinuation(s[3]) &
                       (c >= 0x10000) & (c <= 0x10FFFF);
    return valid ? static_cast<int32_t>(c) : -1;
}

// Decodes until the input is used up or `capacity` units are written; returns the units.
size_t Decode(UChar* dst, size_t capacity, const uint8_t* src, size_t length) {
    size_t i = 0;
    size_t w = 0;
    while (i < length && w < capacity) {
        const uint8_t lead = src[i];
        if (lead < 0x80) {
            dst[w++] = lead;
            ++i;
            continue;
        }
        const size_t left = length - i;
        if (lead >= 0xC2 && lead <= 0xDF) {
            const int32_t c = left >= 2 ? SequenceOf2(src + i) : -1;
            if (c >= 0) {
                dst[w++] = static_cast<UChar>(c);
                i += 2;
                continue;
            }
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            const int32_t c = left >= 3 ? SequenceOf3(src + i) : -1;
            if (c >= 0) {
                dst[w++] = static_cast<UChar>(c);
                i += 3;
                continue;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            const int32_t c = left >= 4 ? SequenceOf4(src + i) : -1;
            if (c >= 0) {
                // A pair is written whole or not at all.
                if (capacity - w < 2) break;
                dst[w++] = static_cast<UChar>(0xD7C0 + (c >> 10));
                dst[w++] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
                i += 4;
                continue;
            }
        }
        // A stray continuation byte, a lead byte without its valid sequence, or F5-FF.
        dst[w++] = lead;
        ++i;
    }
    return w;
}

bool IsHighSurrogate(uint32_t unit) { return (unit & 0xFC00) == 0xD800; }
bool IsLowSurrogate(uint32_t unit) { return (unit & 0xFC00) == 0xDC00; }

// The code point at src[i] and the units it takes: a pair is one code point; a lone surrogate
// stands for itself.
inline uint32_t CodePointAt(const UChar* src, size_t count, size_t i, size_t& units) {
    const uint32_t c = src[i];
    if (IsHighSurrogate(c) && i + 1 < count && IsLowSurrogate(src[i + 1])) {
        units = 2;
        return (c << 10) + src[i + 1] - ((0xD800u << 10) + 0xDC00u - 0x10000u);
    }
    units = 1;
    return c;
}

size_t SequenceLength(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

inline void Put2(uint32_t c, uint8_t* out) {
    out[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
}

inline void Put3(uint32_t c, uint8_t* out) {
    out[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
}

inline void Put4(uint32_t c, uint8_t* out) {
    out[0] = static_cast<uint8_t>(0xF0 | c >> 18);
    out[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
}

// Writes the sequence of code point `c` and returns its length.
size_t PutSequence(uint32_t c, uint8_t* out) {
    switch (SequenceLength(c)) {
        case 1:
            out[0] = static_cast<uint8_t>(c);
            return 1;
        case 2:
            Put2(c, out);
            return 2;
        case 3:
            Put3(c, out);
            return 3;
        default:
            Put4(c, out);
            return 4;
    }
}

// Encodes until the input is used up or the next sequence does not fit; returns the bytes.
size_t Encode(uint8_t* dst, size_t capacity, const UChar* src, size_t count) {
    const UChar* in = src;
    const UChar* const in_end = src + count;
    uint8_t* out = dst;
    uint8_t* const out_end = dst + capacity;
    while (in < in_end) {
        // Three bytes of room per unit: every sequence that starts and ends before `block`
        // fits without a check.
        const UChar* const block =
            in + std::min(static_cast<size_t>(in_end - in), static_cast<size_t>(out_end - out) / 3);
        while (in < block) {
            uint32_t c = *in;
            if (c < 0x80) {
                // Runs of ASCII in a loop of their own.
                do {
                    *out++ = static_cast<uint8_t>(c);
                    if (++in == block) break;
                    c = *in;
                } while (c < 0x80);
                if (in == block) break;
            }
            if (c < 0x800) {
                Put2(c, out);
                out += 2;
                ++in;
            } else if (c < 0xD800 || c > 0xDBFF || in + 1 == in_end || !IsLowSurrogate(in[1])) {
                // Also a lone surrogate: it keeps its three-byte form.
                Put3(c, out);
                out += 3;
                ++in;
            } else if (in + 1 < block) {
                Put4((c << 10) + in[1] - ((0xD800u << 10) + 0xDC00u - 0x10000u), out);
                out += 4;
                in += 2;
            } else {
                break;  // a pair across the end of the block
            }
        }
        if (in == in_end) break;
        // The next sequence is checked against the room that is left.
        size_t units = 1;
        const uint32_t c = CodePointAt(src, count, static_cast<size_t>(in - src), units);
        if (static_cast<size_t>(out_end - out) < SequenceLength(c)) break;
        out += PutSequence(c, out);
        in += units;
    }
    return static_cast<size_t>(out - dst);
}

}  // namespace

uint32_t ConverterUTF8::MaxBytesForLength(size_t count) { return static_cast<uint32_t>(4 * count); }

uint32_t ConverterUTF8::MaxBytesForString(const String& text) {
    return MaxBytesForLength(static_cast<size_t>(text.length()));
}

uint32_t ConverterUTF8::BytesToUnicode(UChar* dst, size_t dstCount, const char* src,
                                       size_t srcLen) {
    if (dstCount == 0 || srcLen == 0) return 0;
    return static_cast<uint32_t>(
        Decode(dst, dstCount, reinterpret_cast<const uint8_t*>(src), srcLen));
}

int32_t ConverterUTF8::BytesToString(String& out, const char* src, int32_t srcLen) {
    // Every byte gives at most one unit (four bytes give two).
    return AppendDecodedBytes(*this, out, src, srcLen, [](size_t length) { return length; });
}

uint32_t ConverterUTF8::UnicodeToBytes(char* dst, size_t dstLen, const UChar* src,
                                       size_t srcCount) {
    if (srcCount != 0 && dstLen / srcCount < 4)
        Common::SafeAssert("buffer_in_size==0 || buf_out_size/buffer_in_size >=4", kSourceFile, 93);
    if (srcCount == 0) return 0;
    return static_cast<uint32_t>(Encode(reinterpret_cast<uint8_t*>(dst), dstLen, src, srcCount));
}

int32_t ConverterUTF8::StringToBytes(char* dst, int32_t dstLen, const String& text) {
    return EncodeStringBuffer(*this, dst, dstLen, text);
}

bool ConverterUTF8::SetErrorMode(int32_t) { return false; }

}  // namespace Processor
