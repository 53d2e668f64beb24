#include "processor/converter_utf8.h"

#include <algorithm>

#include "core/common/safe_assert.h"
#include "enterprise/common/strings/code_point.h"
#include "processor/converter_strings.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/converter_utf8";

using Common::IsHighSurrogate;
using Common::IsLowSurrogate;
using Common::IsUtf8Continuation;

// The code point of a valid sequence of 2, 3 or 4 bytes at `s`, whose bytes are readable; -1
// for a missing continuation byte, an overlong form, an encoded surrogate or a value above
// U+10FFFF.
inline int32_t SequenceOf2(const uint8_t* s) {
    if (!IsUtf8Continuation(s[1])) return -1;
    return static_cast<int32_t>(Common::DecodeUtf8Bits(s, 2));
}

inline int32_t SequenceOf3(const uint8_t* s) {
    const uint32_t c = Common::DecodeUtf8Bits(s, 3);
    const bool valid = IsUtf8Continuation(s[1]) & IsUtf8Continuation(s[2]) & (c >= 0x800) &
                       !Common::IsSurrogate(c);
    return valid ? static_cast<int32_t>(c) : -1;
}

inline int32_t SequenceOf4(const uint8_t* s) {
    const uint32_t c = Common::DecodeUtf8Bits(s, 4);
    const bool valid = IsUtf8Continuation(s[1]) & IsUtf8Continuation(s[2]) &
                       IsUtf8Continuation(s[3]) & (c >= 0x10000) & (c <= Common::kMaxCodePoint);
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
                w = static_cast<size_t>(Common::PutUtf16(dst + w, static_cast<uint32_t>(c)) - dst);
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

// The code point at `at` and the units it takes: a pair is one code point; a lone surrogate
// stands for itself.
inline uint32_t CodePointAt(const UChar* at, const UChar* end, size_t& units) {
    if (IsHighSurrogate(at[0]) && at + 1 < end && IsLowSurrogate(at[1])) {
        units = 2;
        return Common::CombineSurrogates(at[0], at[1]);
    }
    units = 1;
    return at[0];
}

// Encodes until the input is used up or the next sequence does not fit; returns the bytes.
size_t Encode(char* dst, size_t capacity, const UChar* src, size_t count) {
    const UChar* in = src;
    const UChar* const in_end = src + count;
    char* out = dst;
    char* const out_end = dst + capacity;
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
                    *out++ = static_cast<char>(c);
                    if (++in == block) break;
                    c = *in;
                } while (c < 0x80);
                if (in == block) break;
            }
            // The two- and three-byte forms are written here rather than through PutUtf8: its
            // choice of length would be made again for every unit.
            if (c < 0x800) {
                out[0] = static_cast<char>(0xC0 | c >> 6);
                out[1] = static_cast<char>(0x80 | (c & 0x3F));
                out += 2;
                ++in;
            } else if (!IsHighSurrogate(c) || in + 1 == in_end || !IsLowSurrogate(in[1])) {
                // Also a lone surrogate: it keeps its three-byte form.
                out[0] = static_cast<char>(0xE0 | c >> 12);
                out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
                out[2] = static_cast<char>(0x80 | (c & 0x3F));
                out += 3;
                ++in;
            } else if (in + 1 < block) {
                out = Common::PutUtf8(out, Common::CombineSurrogates(c, in[1]));
                in += 2;
            } else {
                break;  // a pair across the end of the block
            }
        }
        if (in == in_end) break;
        // The next sequence is checked against the room that is left.
        size_t units = 1;
        const uint32_t c = CodePointAt(in, in_end, units);
        if (static_cast<size_t>(out_end - out) < Common::Utf8Length(c)) break;
        out = Common::PutUtf8(out, c);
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
    return static_cast<uint32_t>(Encode(dst, dstLen, src, srcCount));
}

int32_t ConverterUTF8::StringToBytes(char* dst, int32_t dstLen, const String& text) {
    return EncodeStringBuffer(*this, dst, dstLen, text);
}

bool ConverterUTF8::SetErrorMode(int32_t) { return false; }

}  // namespace Processor
