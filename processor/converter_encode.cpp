/*
 * Turns UTF-16 units into triples of alphabet characters and back. EncodeUnit and DecodeUnit
 * mirror each other: both XOR with the word of the position, so the same word undoes the mixing.
 * Position 0 belongs to the check value and text unit i to position i + 1; both directions must
 * keep this numbering.
 */
#include "processor/converter_encode.h"

#include "processor/converter_strings.h"

namespace Processor {

namespace {

constexpr char kAlphabet[] = "RiH03vl52EI-pBnwTYytFGbXShaoJCzf6_UNmPrA8QV1jWLks49MOgdxeKcqD7uZ";
constexpr size_t kWordCount = 2040;
constexpr uint8_t kOutside = 0xFF;
constexpr size_t kCharsPerUnit = 3;

// The mixing words, one per position, from a fixed xorshift sequence.
constexpr std::array<uint16_t, kWordCount> MakeWords() {
    // The seed, the shifts and their order fix the words; after a change to them, text encoded
    // before would no longer decode to its units.
    std::array<uint16_t, kWordCount> words{};
    uint32_t state = 0x2F6B1C35u;
    for (auto& word : words) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        word = static_cast<uint16_t>(state >> 8);
    }
    return words;
}

constexpr std::array<uint16_t, kWordCount> kWords = MakeWords();

void EncodeUnit(UChar unit, size_t position, char* out) {
    const uint32_t mixed = unit ^ kWords[position % kWordCount];
    // Sixteen bits split 4 + 6 + 6, so the first index is at most 15: mixed 0x1234 gives the
    // indexes 1, 8 and 52.
    out[0] = kAlphabet[mixed >> 12];
    out[1] = kAlphabet[mixed >> 6 & 0x3F];
    out[2] = kAlphabet[mixed & 0x3F];
}

}  // namespace

ConverterEncode::ConverterEncode() : check_(1) {
    reverse_.fill(kOutside);
    for (uint8_t i = 0; i < 64; ++i) reverse_[static_cast<uint8_t>(kAlphabet[i])] = i;
}

bool ConverterEncode::DecodeUnit(const char* chars, size_t position, UChar& unit) const {
    const uint8_t high = reverse_[static_cast<uint8_t>(chars[0])];
    const uint8_t middle = reverse_[static_cast<uint8_t>(chars[1])];
    const uint8_t low = reverse_[static_cast<uint8_t>(chars[2])];
    // EncodeUnit gives no first index above 15; this bound also turns away kOutside, and without
    // it the value could exceed sixteen bits.
    if (high > 0x0F || middle == kOutside || low == kOutside) return false;
    const uint32_t mixed = static_cast<uint32_t>(high) << 12 | middle << 6 | low;
    unit = static_cast<UChar>(mixed ^ kWords[position % kWordCount]);
    return true;
}

uint32_t ConverterEncode::MaxBytesForLength(size_t count) {
    return static_cast<uint32_t>(kCharsPerUnit * count + kCharsPerUnit);
}

uint32_t ConverterEncode::MaxBytesForString(const String& text) {
    return MaxBytesForLength(static_cast<size_t>(text.length()));
}

uint32_t ConverterEncode::BytesToUnicode(UChar* dst, size_t dstCount, const char* src,
                                         size_t srcLen) {
    UChar check = 0;
    if (srcLen < kCharsPerUnit || !DecodeUnit(src, 0, check) || check != check_) return 0;
    // The subtraction in the loop cannot wrap: at starts at 3 with srcLen at least 3, and grows
    // only while three bytes remain.
    size_t written = 0;
    // Decoding stops at the first triple that is not the scrambler's, or at a cut-off one.
    for (size_t at = kCharsPerUnit; written < dstCount && srcLen - at >= kCharsPerUnit;
         at += kCharsPerUnit) {
        if (!DecodeUnit(src + at, written + 1, dst[written])) break;
        ++written;
    }
    return static_cast<uint32_t>(written);
}

int32_t ConverterEncode::BytesToString(String& out, const char* src, int32_t srcLen) {
    // Every three bytes give one unit, the first three the check value.
    return AppendDecodedBytes(*this, out, src, srcLen, [](size_t length) {
        // Nine bytes are three triples, so room for two units; the zero case keeps the subtraction
        // from wrapping.
        return length / kCharsPerUnit > 0 ? length / kCharsPerUnit - 1 : 0;
    });
}

uint32_t ConverterEncode::UnicodeToBytes(char* dst, size_t dstLen, const UChar* src,
                                         size_t srcCount) {
    if (dstLen < kCharsPerUnit) return 0;
    EncodeUnit(check_, 0, dst);
    size_t written = kCharsPerUnit;
    // Only whole triples are written: a dstLen of 8 holds the check value and one unit. Empty text
    // still gives the check value.
    for (size_t i = 0; i < srcCount && dstLen - written >= kCharsPerUnit; ++i) {
        EncodeUnit(src[i], i + 1, dst + written);
        written += kCharsPerUnit;
    }
    return static_cast<uint32_t>(written);
}

int32_t ConverterEncode::StringToBytes(char* dst, int32_t dstLen, const String& text) {
    return EncodeStringBuffer(*this, dst, dstLen, text);
}

bool ConverterEncode::SetErrorMode(int32_t) { return false; }

}  // namespace Processor
