// The string forms of the converters that decode and encode units themselves (the UTF-8 codec
// and the scrambler), built on the converter's own BytesToUnicode and UnicodeToBytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "processor/converter.h"

namespace Processor {

// Appends the units of `src` to `out`: a negative `srcLen` reads up to the first zero byte, and
// the decoding gets room for `maxUnits(length)` units. Returns the length of `out`.
int32_t AppendDecodedBytes(Converter& converter, String& out, const char* src, int32_t srcLen,
                           size_t (*maxUnits)(size_t length));

// Encodes the text's buffer: a bogus string, one whose buffer is open for writing, or a negative
// `dstLen` gives 0.
int32_t EncodeStringBuffer(Converter& converter, char* dst, int32_t dstLen, const String& text);

}  // namespace Processor
