// Processor::ConverterUTF8: the library's own UTF-8 codec. It decodes every byte string: a
// byte that starts no valid sequence becomes the unit of its own value.
#pragma once

#include "processor/converter.h"

namespace Processor {

class ConverterUTF8 : public Converter {
public:
    uint32_t MaxBytesForLength(size_t count) override;
    uint32_t MaxBytesForString(const String& text) override;
    uint32_t BytesToUnicode(UChar* dst, size_t dstCount, const char* src, size_t srcLen) override;
    int32_t BytesToString(String& out, const char* src, int32_t srcLen) override;
    uint32_t UnicodeToBytes(char* dst, size_t dstLen, const UChar* src, size_t srcCount) override;
    int32_t StringToBytes(char* dst, int32_t dstLen, const String& text) override;
    bool SetErrorMode(int32_t mode) override;
};

}  // namespace Processor
