// The MD5 message digest (RFC 1321).
#pragma once

#include <cstdint>

namespace Common {

struct Md5Context {
    uint32_t state[4];
    uint64_t count;  // bytes processed
    uint8_t buffer[64];
};

constexpr uint32_t kMd5DigestSize = 16;

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* data, uint32_t length);
// Writes the digest and clears the context.
void Md5Final(Md5Context* context, uint8_t digest[kMd5DigestSize]);

}  // namespace Common
