#include "processor/converter_utf8.h"

#include <cstring>

#include "core/common/safe_assert.h"

namespace Processor {

namespace {

constexpr char kSourceFile[] = "processor/converter_utf8";
constexpr uint64_t kHighBits8 = 0x8080808080808080ull;
constexpr uint64_t kNonAsciiUnits4 = 0xFF80FF80FF80FF80ull;

bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Decodes until the input is used up or `capacity` units are written; returns the units.
size_t Decode(UChar* dst, size_t capacity, const uint8_t* src, size_t length) {
    size_t i = 0;
    size_t w = 0;
    while (i < length && w < capacity) {
        const uint8_t lead = src[i];
        if (lead < 0x80) {
            if (length - i >= 8 && capacity - w >= 8) {
                uint64_t block;
                std::memcpy(&block, src + i, 8);
                if ((block & kHighBits8) == 0) {
                    for (int k = 0; k < 8; ++k) dst[w + k] = src[i + k];
                    i += 8;
                    w += 8;
                    continue;
                }
            }
            dst[w++] = lead;
            ++i;
            continue;
        }
        const size_t left = length - i;
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (left >= 2 && IsContinuation(src[i + 1])) {
                dst[w++] = static_cast<UChar>((lead & 0x1Fu) << 6 | (src[i + 1] & 0x3Fu));
                i += 2;
                continue;
            }
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // E0 needs A0-BF (no overlong form), ED needs 80-9F (no surrogate).
            const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
            const uint8_t high = lead == 0xED ? 0x9F : 0xBF;
            if (left >= 3 && src[i + 1] >= low && src[i + 1] <= high &&
                IsContinuation(src[i + 2])) {
                dst[w++] = static_cast<UChar>((lead & 0x0Fu) << 12 | (src[i + 1] & 0x3Fu) << 6 |
                                              (src[i + 2] & 0x3Fu));
                i += 3;
                continue;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // F0 needs 90-BF (no overlong form), F4 needs 80-8F (nothing above U+10FFFF).
            const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
            const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
            if (left >= 4 && src[i + 1] >= low && src[i + 1] <= high &&
                IsContinuation(src[i + 2]) && IsContinuation(src[i + 3])) {
                // A pair is written whole or not at all.
                if (capacity - w < 2) break;
                const uint32_t c = (lead & 0x07u) << 18 | (src[i + 1] & 0x3Fu) << 12 |
                                   (src[i + 2] & 0x3Fu) << 6 | (src[i + 3] & 0x3Fu);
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

// Encodes until the input is used up or the next sequence does not fit; returns the bytes.
size_t Encode(uint8_t* dst, size_t capacity, const UChar* src, size_t count) {
    size_t i = 0;
    size_t w = 0;
    while (i < count) {
        const uint32_t c = src[i];
        const size_t room = capacity - w;
        if (c < 0x80) {
            if (count - i >= 8 && room >= 8) {
                uint64_t blocks[2];
                std::memcpy(blocks, src + i, 16);
                if (((blocks[0] | blocks[1]) & kNonAsciiUnits4) == 0) {
                    for (int k = 0; k < 8; ++k) dst[w + k] = static_cast<uint8_t>(src[i + k]);
                    i += 8;
                    w += 8;
                    continue;
                }
            }
            if (room < 1) break;
            dst[w++] = static_cast<uint8_t>(c);
            ++i;
        } else if (c < 0x800) {
            if (room < 2) break;
            dst[w++] = static_cast<uint8_t>(0xC0 | c >> 6);
            dst[w++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            ++i;
        } else if (IsHighSurrogate(c) && i + 1 < count && IsLowSurrogate(src[i + 1])) {
            if (room < 4) break;
            const uint32_t u = 0x10000 + ((c & 0x3FF) << 10 | (src[i + 1] & 0x3FFu));
            dst[w++] = static_cast<uint8_t>(0xF0 | u >> 18);
            dst[w++] = static_cast<uint8_t>(0x80 | (u >> 12 & 0x3F));
            dst[w++] = static_cast<uint8_t>(0x80 | (u >> 6 & 0x3F));
            dst[w++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
            i += 2;
        } else {
            // Also a lone surrogate: it keeps its three-byte form.
            if (room < 3) break;
            dst[w++] = static_cast<uint8_t>(0xE0 | c >> 12);
            dst[w++] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
            dst[w++] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return w;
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
    const size_t length = srcLen >= 0 ? static_cast<size_t>(srcLen) : src ? std::strlen(src) : 0;
    const int32_t before = out.length();
    if (length == 0) return before;
    // Every byte gives at most one unit (four bytes give two).
    const int64_t needed = static_cast<int64_t>(before) + static_cast<int64_t>(length);
    if (needed > INT32_MAX) return before;
    UChar* buffer = out.getBuffer(static_cast<int32_t>(needed));
    if (buffer == nullptr) return before;
    const size_t written =
        Decode(buffer + before, length, reinterpret_cast<const uint8_t*>(src), length);
    out.releaseBuffer(before + static_cast<int32_t>(written));
    return out.length();
}

uint32_t ConverterUTF8::UnicodeToBytes(char* dst, size_t dstLen, const UChar* src,
                                       size_t srcCount) {
    if (srcCount != 0 && dstLen / srcCount < 4)
        Common::SafeAssert("buffer_in_size==0 || buf_out_size/buffer_in_size >=4", kSourceFile, 93);
    if (srcCount == 0) return 0;
    return static_cast<uint32_t>(Encode(reinterpret_cast<uint8_t*>(dst), dstLen, src, srcCount));
}

int32_t ConverterUTF8::StringToBytes(char* dst, int32_t dstLen, const String& text) {
    const UChar* buffer = text.getBuffer();
    if (buffer == nullptr || dstLen < 0) return 0;
    return static_cast<int32_t>(UnicodeToBytes(dst, static_cast<size_t>(dstLen), buffer,
                                               static_cast<size_t>(text.length())));
}

bool ConverterUTF8::SetErrorMode(int32_t) { return false; }

}  // namespace Processor
