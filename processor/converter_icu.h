// Processor::ConverterICU: a converter over one ICU charset converter that it owns, and
// Processor::ConverterStd: the same over a handle shared through the converter cache.
#pragma once

#include <unicode/ucnv.h>

#include "processor/converter.h"

namespace Processor {

class ConverterICU : public Converter {
public:
    // Takes ownership of `handle`, which may be null (opening failed).
    explicit ConverterICU(UConverter* handle) : handle_(handle) {}
    ~ConverterICU() override;
    ConverterICU(const ConverterICU&) = delete;
    ConverterICU& operator=(const ConverterICU&) = delete;

    uint32_t MaxBytesForLength(size_t count) override;
    uint32_t MaxBytesForString(const String& text) override;
    uint32_t BytesToUnicode(UChar* dst, size_t dstCount, const char* src, size_t srcLen) override;
    int32_t BytesToString(String& out, const char* src, int32_t srcLen) override;
    uint32_t UnicodeToBytes(char* dst, size_t dstLen, const UChar* src, size_t srcCount) override;
    int32_t StringToBytes(char* dst, int32_t dstLen, const String& text) override;
    bool SetErrorMode(int32_t mode) override;

protected:
    UConverter* handle_;
};

// The handle belongs to the converter cache: it is left open when the object goes.
class ConverterStd : public ConverterICU {
public:
    explicit ConverterStd(UConverter* shared) : ConverterICU(shared) {}
    ~ConverterStd() override { handle_ = nullptr; }
};

}  // namespace Processor
