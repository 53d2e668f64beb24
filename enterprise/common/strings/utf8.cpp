#include "enterprise/common/strings/utf8.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "core/common/error.h"
#include "core/common/messages.h"
#include "enterprise/common/strings/code_point.h"

// Both conversions run in two loops: while 16 units of text remain and the output block has
// room, the characters of each kind are converted with no check of either end (ASCII 16 at a
// time with SSE2, which every x86-64 processor has; runs of two- and three-byte characters in
// tight loops); the last units and every irregular sequence go through the checked form.

namespace Common {

namespace {

constexpr char kSourceFile[] = "enterprise/common/strings/utf8";

// The output is gathered in a small array and handed to the string in blocks: a store per
// unit instead of an append, and no zero-filled string to write over.
template <typename Unit>
class Chunk {
public:
    explicit Chunk(std::basic_string<Unit>& out) : out_(out) {}
    Chunk(const Chunk&) = delete;
    Chunk& operator=(const Chunk&) = delete;

    Unit* begin() { return units_; }
    // Up to here 16 units are free: one block of ASCII, or one character.
    const Unit* limit() const { return units_ + kUnits - 16; }
    // Hands [begin, end) to the string; returns begin.
    Unit* Drain(const Unit* end) {
        out_.append(units_, static_cast<size_t>(end - units_));
        return units_;
    }

private:
    static constexpr size_t kUnits = 4096;
    std::basic_string<Unit>& out_;
    Unit units_[kUnits];
};

// How far a run without checks may go: `readable` units of text and `room` output units
// left, each unit of text giving at most `per_unit` output units. At least 64, else 0.
inline ptrdiff_t FastSpan(ptrdiff_t readable, ptrdiff_t room, ptrdiff_t per_unit) {
    room /= per_unit;
    const ptrdiff_t span = readable < room ? readable : room;
    return span >= 64 ? span : 0;
}

// A bit for each of the 16 bytes that is not ASCII or is zero.
inline unsigned NonAsciiOrZero(__m128i bytes) {
    const __m128i zero = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(bytes, zero)));
}

// The length of the ASCII run that `stop` (from NonAsciiOrZero) ends.
inline unsigned AsciiRun(unsigned stop) {
    return stop == 0 ? 16 : static_cast<unsigned>(__builtin_ctz(stop));
}

inline char* PutTwoBytes(char* o, uint32_t c) {
    o[0] = static_cast<char>(0xC0 | c >> 6);
    o[1] = static_cast<char>(0x80 | (c & 0x3F));
    return o + 2;
}

inline char* PutThreeBytes(char* o, uint32_t c) {
    o[0] = static_cast<char>(0xE0 | c >> 12);
    o[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o[2] = static_cast<char>(0x80 | (c & 0x3F));
    return o + 3;
}

// One unit, or a surrogate pair, of [p, end) with every check; returns the next position.
inline const char16_t* EncodeOne(const char16_t* p, const char16_t* end, char*& o) {
    const uint32_t c = *p;
    // A lone surrogate keeps its 3-byte form.
    if (IsHighSurrogate(c) && end - p >= 2 && IsLowSurrogate(p[1])) {
        o = PutUtf8(o, CombineSurrogates(c, p[1]));
        return p + 2;
    }
    o = PutUtf8(o, c);
    return p + 1;
}

// One sequence of [p, end) with every check; returns the next position.
inline const unsigned char* DecodeOne(const unsigned char* p, const unsigned char* end,
                                      char16_t*& o, bool& valid) {
    const size_t sequence = Utf8SequenceLength(*p);
    bool whole = sequence != 0 && static_cast<size_t>(end - p) >= sequence;
    for (size_t k = 1; whole && k < sequence; ++k) whole = IsUtf8Continuation(p[k]);
    if (!whole) {
        // A continuation byte without lead, a lead 0xF8-0xFF, or a sequence cut short.
        valid = false;
        *o++ = kReplacementCharacter;
        return p + 1;
    }
    const uint32_t c = DecodeUtf8Bits(p, sequence);
    if (Utf8Length(c) < sequence) valid = false;
    if (c > kMaxCodePoint) {
        valid = false;
        *o++ = kReplacementCharacter;
    } else {
        o = PutUtf16(o, c);
    }
    return p + sequence;
}

}  // namespace

// A zero unit ends the text before the length does; it is met in the loops rather than by a
// pass of its own.
bool Utf16ToUtf8(std::string& out, const char16_t* text, size_t length) {
    out.clear();
    if (text == nullptr) return true;
    if (length == kUpToZero) length = std::char_traits<char16_t>::length(text);
    out.reserve(length);
    Chunk<char> chunk(out);
    char* o = chunk.begin();
    const char16_t* p = text;
    const char16_t* end = text + length;
    for (;;) {
        if (o > chunk.limit() - 3 * 64) o = chunk.Drain(o);
        // 16 units stay readable past `stop`: one block of ASCII, or the low half of a pair.
        const ptrdiff_t span = FastSpan(end - p - 16, chunk.limit() - o, 3);
        if (span == 0) break;
        const char16_t* const stop = p + span;
        while (p < stop) {
            uint32_t c = *p;
            if (c >= 0x800) {
                if (!IsSurrogate(c)) {
                    do {
                        o = PutThreeBytes(o, c);
                        c = *++p;
                    } while (c >= 0x800 && !IsSurrogate(c) && p < stop);
                } else if (IsHighSurrogate(c) && IsLowSurrogate(p[1])) {
                    o = PutUtf8(o, CombineSurrogates(c, p[1]));
                    p += 2;
                } else {
                    o = PutThreeBytes(o, c);
                    ++p;
                }
            } else if (c >= 0x80) {
                do {
                    o = PutTwoBytes(o, c);
                    c = *++p;
                } while (c - 0x80 < 0x800 - 0x80 && p < stop);
            } else if (c == 0) {
                end = p;
                break;
            } else if (p[1] >= 0x80) {
                // A lone ASCII character, such as a blank between words of another script, is
                // not worth a block.
                *o++ = static_cast<char>(c);
                ++p;
            } else {
                // Saturation makes every unit above 0x7F either 0xFF or 0: both end the run.
                const __m128i units =
                    _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), units);
                const unsigned run = AsciiRun(NonAsciiOrZero(units));
                p += run;
                o += run;
            }
        }
    }
    while (p != end && *p != 0) {
        if (o > chunk.limit()) o = chunk.Drain(o);
        p = EncodeOne(p, end, o);
    }
    chunk.Drain(o);
    return true;
}

// Lenient: an overlong form or a code point above U+10FFFF makes the result invalid but is still
// converted (the overlong value as it reads, the other as U+FFFD); an encoded surrogate passes.
// A zero byte ends the text; it is never a continuation byte, so no sequence reaches past it.
bool Utf8ToUtf16(std::u16string& out, const char* text, size_t length) {
    out.clear();
    if (text == nullptr) return true;
    if (length == kUpToZero) length = std::strlen(text);
    out.reserve(length);
    Chunk<char16_t> chunk(out);
    char16_t* o = chunk.begin();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    bool valid = true;
    for (;;) {
        if (o > chunk.limit() - 64) o = chunk.Drain(o);
        // 16 bytes stay readable past `stop`: one block of ASCII, or the rest of a sequence.
        const ptrdiff_t span = FastSpan(end - p - 16, chunk.limit() - o, 1);
        if (span == 0) break;
        const unsigned char* const stop = p + span;
        while (p < stop) {
            unsigned lead = *p;
            if (lead < 0x80) {
                if (lead == 0) {
                    end = p;
                    break;
                }
                if (p[1] >= 0x80) {
                    // A lone ASCII character, such as a blank between words of another
                    // script, is not worth a block.
                    *o++ = static_cast<char16_t>(lead);
                    ++p;
                    continue;
                }
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                                 _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8),
                                 _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
                const unsigned run = AsciiRun(NonAsciiOrZero(bytes));
                p += run;
                o += run;
                continue;
            }
            unsigned t1 = static_cast<unsigned char>(p[1] - 0x80);  // 0-0x3F: a continuation
            if (lead - 0xE0 < 0x10) {
                unsigned t2 = static_cast<unsigned char>(p[2] - 0x80);
                if (t1 <= 0x3F && t2 <= 0x3F) {
                    do {
                        const unsigned c = (lead & 0x0F) << 12 | t1 << 6 | t2;
                        valid &= c >= 0x800;
                        *o++ = static_cast<char16_t>(c);
                        p += 3;
                        lead = *p;
                        t1 = static_cast<unsigned char>(p[1] - 0x80);
                        t2 = static_cast<unsigned char>(p[2] - 0x80);
                    } while (lead - 0xE0 < 0x10 && t1 <= 0x3F && t2 <= 0x3F && p < stop);
                    continue;
                }
            } else if (lead - 0xC0 < 0x20 && t1 <= 0x3F) {
                do {
                    const unsigned c = (lead & 0x1F) << 6 | t1;
                    valid &= c >= 0x80;
                    *o++ = static_cast<char16_t>(c);
                    p += 2;
                    lead = *p;
                    t1 = static_cast<unsigned char>(p[1] - 0x80);
                } while (lead - 0xC0 < 0x20 && t1 <= 0x3F && p < stop);
                continue;
            }
            p = DecodeOne(p, end, o, valid);
        }
    }
    while (p != end && *p != 0) {
        if (o > chunk.limit()) o = chunk.Drain(o);
        p = DecodeOne(p, end, o, valid);
    }
    chunk.Drain(o);
    return valid;
}

std::string ConvertToUtf8(const std::u16string& text) {
    std::string out;
    if (!Utf16ToUtf8(out, text.data(), text.size())) {
        throw Error(kUtf16ToUtf8Error, GetMessageText(2053),
                    COMMON_ERROR_SITE(kSourceFile, "ConvertToUtf8", 29));
    }
    return out;
}

std::u16string ConvertFromUtf8(const std::string& text) {
    std::u16string out;
    if (!Utf8ToUtf16(out, text.data(), text.size())) {
        throw Error(kUtf8ToUtf16Error, GetMessageText(2054),
                    COMMON_ERROR_SITE(kSourceFile, "ConvertFromUtf8", 40));
    }
    return out;
}

std::u16string U16StringFromUtf8(const char* text) {
    std::u16string out;
    if (text != nullptr) Utf8ToUtf16(out, text);
    return out;
}

std::string MakeUtf8String(const char16_t* text) {
    std::string out;
    Utf16ToUtf8(out, text);
    return out;
}

}  // namespace Common
