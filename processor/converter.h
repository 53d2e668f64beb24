// Processor::Converter: turns the library's UTF-16 text into bytes of an encoding and back.
// Converters are made by CreateConverter, used from one thread and deleted by their owner.
#pragma once

#include <unicode/umachine.h>

#include <cstddef>
#include <cstdint>

#include "processor/string.h"

namespace Processor {

class Converter {
public:
    // The largest number of bytes that `count` UTF-16 units (or the text) can need.
    virtual uint32_t MaxBytesForLength(size_t count) = 0;
    virtual uint32_t MaxBytesForString(const String& text) = 0;
    // Bytes into at most `dstCount` units of `dst`; returns the units written.
    virtual uint32_t BytesToUnicode(UChar* dst, size_t dstCount, const char* src,
                                    size_t srcLen) = 0;
    // Bytes into `out` (a negative `srcLen` reads up to the first zero byte); returns the
    // length of `out` afterwards.
    virtual int32_t BytesToString(String& out, const char* src, int32_t srcLen) = 0;
    // Units into at most `dstLen` bytes of `dst`; returns the bytes written.
    virtual uint32_t UnicodeToBytes(char* dst, size_t dstLen, const UChar* src,
                                    size_t srcCount) = 0;
    // The text into at most `dstLen` bytes of `dst`; returns the byte count.
    virtual int32_t StringToBytes(char* dst, int32_t dstLen, const String& text) = 0;
    // How characters that the encoding cannot represent are written: 0 the encoding's
    // substitute, 1 left out, 2 the conversion fails. False when the mode was not applied.
    virtual bool SetErrorMode(int32_t mode) = 0;
    virtual ~Converter() = default;
};

// Kinds of CreateConverter.
enum ConverterKind : int32_t {
    kConsoleConverter = 0,  // the console's character set
    kUtf8Converter = 1,     // built-in UTF-8
    kNamedConverter = 2,    // the code page named by catalog message 479
    kDefaultConverter = 3,  // ICU's default converter, shared
    kEncodeConverter = 4,   // the library's reversible text scrambler
};

// A new converter of `kind`, owned by the caller; null for an unknown kind.
Converter* CreateConverter(int32_t kind);

}  // namespace Processor
