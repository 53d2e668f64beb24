// Processor::ConverterEncode: the library's reversible text scrambler. Every UTF-16 unit
// becomes three characters of a 64-character alphabet after it is mixed with a word that
// depends on its position; the encoded text starts with the check value. It hides text from
// a casual look and protects nothing.
#pragma once

#include <array>

#include "processor/converter.h"

namespace Processor {

class ConverterEncode : public Converter {
public:
    ConverterEncode();

    uint32_t MaxBytesForLength(size_t count) override;
    uint32_t MaxBytesForString(const String& text) override;
    uint32_t BytesToUnicode(UChar* dst, size_t dstCount, const char* src, size_t srcLen) override;
    int32_t BytesToString(String& out, const char* src, int32_t srcLen) override;
    uint32_t UnicodeToBytes(char* dst, size_t dstLen, const UChar* src, size_t srcCount) override;
    int32_t StringToBytes(char* dst, int32_t dstLen, const String& text) override;
    bool SetErrorMode(int32_t mode) override;

private:
    // The unit of three characters at `position`; false when one is outside the alphabet.
    bool DecodeUnit(const char* chars, size_t position, UChar& unit) const;

    UChar check_;
    std::array<uint8_t, 256> reverse_;  // alphabet index of each byte, 0xFF outside it
};

}  // namespace Processor
