// The byte form of an error chain, which carries it to another module or process:
//   0x01, then per record: code (4), site identifier (8), UTF-8 text and 0, entries, 0.
// An entry is a name and 0, a type byte and the value: 'A' narrow text and 0, 'W' UTF-8 of a
// UTF-16 text and 0, 'N' a 64-bit number. "$file", "$func" and "$line" carry the site.
// All numbers are little-endian.
#pragma once

#include <cstdint>
#include <memory>

#include "core/common/dynamic_buffer.h"
#include "core/common/error.h"

namespace Common {

// Appends the version byte and every record from `record` on along `next`.
void WriteErrorInfo(Buffer& buffer, const ErrorInfo* record);

// The serialized form of the whole chain in a new array; `length` receives its size. The empty
// error gives the single byte 0x01.
std::unique_ptr<unsigned char[]> SerializeError(const Error& error, uint32_t& length);

// Rebuilds a chain with the same codes, texts, sites and parameters. Never throws for bad
// input: decoding stops at the first damaged record, which is dropped with all that follows.
Error DeserializeError(const unsigned char* bytes, uint32_t length);

}  // namespace Common
