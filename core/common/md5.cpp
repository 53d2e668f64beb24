/*
 * Computes an MD5 digest piece by piece: Md5Init, any number of Md5Update calls, then Md5Final.
 * Full 64-byte blocks are mixed into the state by Transform straight from the caller's memory, and
 * a shorter rest waits in the context's buffer. `count % 64` tells how many bytes are waiting, so
 * count and buffer must change together. Md5Final clears the context, which needs Md5Init before
 * it can serve another message.
 */
#include "core/common/md5.h"

#include <cstring>

#include "core/common/byte_order.h"

namespace Common {

namespace {

// The 64 steps written out, so that every word index, constant and shift is an immediate.
// Each step adds to `a` what does not depend on `b` (the previous step's result) first, which
// keeps the chain from one step to the next short; G's two halves have no bit in common, so
// they are added one by one.

inline uint32_t RotateLeft(uint32_t value, int count) {
    // `count` must lie between 1 and 31, because a shift by 32 is undefined for a 32-bit value;
    // the steps use 4 to 23.
    return (value << count) | (value >> (32 - count));
}

inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word_and_sine,
                  int shift) {
    // Chooses bit by bit: c where b is 1, d where b is 0. With b = 1 the two d terms cancel out
    // and c remains.
    a += word_and_sine + (d ^ (b & (c ^ d)));
    a = b + RotateLeft(a, shift);
}

inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word_and_sine,
                  int shift) {
    // Together the two additions choose b where d is 1 and c where d is 0.
    a += word_and_sine + (c & ~d);
    a += b & d;
    a = b + RotateLeft(a, shift);
}

inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word_and_sine,
                  int shift) {
    a += word_and_sine + (b ^ c ^ d);
    a = b + RotateLeft(a, shift);
}

inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t word_and_sine,
                  int shift) {
    a += word_and_sine + (c ^ (b | ~d));
    a = b + RotateLeft(a, shift);
}

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    // Words are read low byte first, as MD5 defines them, so the digest does not depend on the
    // machine's byte order.
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    // The first round takes the words in order. The four variables change roles from step to step,
    // so each is updated once in four steps; since a step uses the result of the one before, the
    // lines cannot be reordered.
    StepF(a, b, c, d, x[0] + 0xd76aa478, 7);
    StepF(d, a, b, c, x[1] + 0xe8c7b756, 12);
    StepF(c, d, a, b, x[2] + 0x242070db, 17);
    StepF(b, c, d, a, x[3] + 0xc1bdceee, 22);
    StepF(a, b, c, d, x[4] + 0xf57c0faf, 7);
    StepF(d, a, b, c, x[5] + 0x4787c62a, 12);
    StepF(c, d, a, b, x[6] + 0xa8304613, 17);
    StepF(b, c, d, a, x[7] + 0xfd469501, 22);
    StepF(a, b, c, d, x[8] + 0x698098d8, 7);
    StepF(d, a, b, c, x[9] + 0x8b44f7af, 12);
    StepF(c, d, a, b, x[10] + 0xffff5bb1, 17);
    StepF(b, c, d, a, x[11] + 0x895cd7be, 22);
    StepF(a, b, c, d, x[12] + 0x6b901122, 7);
    StepF(d, a, b, c, x[13] + 0xfd987193, 12);
    StepF(c, d, a, b, x[14] + 0xa679438e, 17);
    StepF(b, c, d, a, x[15] + 0x49b40821, 22);

    // In this round step i, counted from 0, uses word (5i + 1) mod 16: step 3 gives 16 mod 16,
    // word 0.
    StepG(a, b, c, d, x[1] + 0xf61e2562, 5);
    StepG(d, a, b, c, x[6] + 0xc040b340, 9);
    StepG(c, d, a, b, x[11] + 0x265e5a51, 14);
    StepG(b, c, d, a, x[0] + 0xe9b6c7aa, 20);
    StepG(a, b, c, d, x[5] + 0xd62f105d, 5);
    StepG(d, a, b, c, x[10] + 0x02441453, 9);
    StepG(c, d, a, b, x[15] + 0xd8a1e681, 14);
    StepG(b, c, d, a, x[4] + 0xe7d3fbc8, 20);
    StepG(a, b, c, d, x[9] + 0x21e1cde6, 5);
    StepG(d, a, b, c, x[14] + 0xc33707d6, 9);
    StepG(c, d, a, b, x[3] + 0xf4d50d87, 14);
    StepG(b, c, d, a, x[8] + 0x455a14ed, 20);
    StepG(a, b, c, d, x[13] + 0xa9e3e905, 5);
    StepG(d, a, b, c, x[2] + 0xfcefa3f8, 9);
    StepG(c, d, a, b, x[7] + 0x676f02d9, 14);
    StepG(b, c, d, a, x[12] + 0x8d2a4c8a, 20);

    // Here the word is (3i + 5) mod 16: step 4 gives 17 mod 16, word 1.
    StepH(a, b, c, d, x[5] + 0xfffa3942, 4);
    StepH(d, a, b, c, x[8] + 0x8771f681, 11);
    StepH(c, d, a, b, x[11] + 0x6d9d6122, 16);
    StepH(b, c, d, a, x[14] + 0xfde5380c, 23);
    StepH(a, b, c, d, x[1] + 0xa4beea44, 4);
    StepH(d, a, b, c, x[4] + 0x4bdecfa9, 11);
    StepH(c, d, a, b, x[7] + 0xf6bb4b60, 16);
    StepH(b, c, d, a, x[10] + 0xbebfbc70, 23);
    StepH(a, b, c, d, x[13] + 0x289b7ec6, 4);
    StepH(d, a, b, c, x[0] + 0xeaa127fa, 11);
    StepH(c, d, a, b, x[3] + 0xd4ef3085, 16);
    StepH(b, c, d, a, x[6] + 0x04881d05, 23);
    StepH(a, b, c, d, x[9] + 0xd9d4d039, 4);
    StepH(d, a, b, c, x[12] + 0xe6db99e5, 11);
    StepH(c, d, a, b, x[15] + 0x1fa27cf8, 16);
    StepH(b, c, d, a, x[2] + 0xc4ac5665, 23);

    // Here the word is 7i mod 16: step 3 gives 21 mod 16, word 5.
    StepI(a, b, c, d, x[0] + 0xf4292244, 6);
    StepI(d, a, b, c, x[7] + 0x432aff97, 10);
    StepI(c, d, a, b, x[14] + 0xab9423a7, 15);
    StepI(b, c, d, a, x[5] + 0xfc93a039, 21);
    StepI(a, b, c, d, x[12] + 0x655b59c3, 6);
    StepI(d, a, b, c, x[3] + 0x8f0ccc92, 10);
    StepI(c, d, a, b, x[10] + 0xffeff47d, 15);
    StepI(b, c, d, a, x[1] + 0x85845dd1, 21);
    StepI(a, b, c, d, x[8] + 0x6fa87e4f, 6);
    StepI(d, a, b, c, x[15] + 0xfe2ce6e0, 10);
    StepI(c, d, a, b, x[6] + 0xa3014314, 15);
    StepI(b, c, d, a, x[13] + 0x4e0811a1, 21);
    StepI(a, b, c, d, x[4] + 0xf7537e82, 6);
    StepI(d, a, b, c, x[11] + 0xbd3af235, 10);
    StepI(c, d, a, b, x[2] + 0x2ad7d2bb, 15);
    StepI(b, c, d, a, x[9] + 0xeb86d391, 21);

    // Adding to the old state instead of replacing it chains this block to all earlier ones.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void Md5Init(Md5Context* context) {
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->count = 0;
}

void Md5Update(Md5Context* context, const void* data, uint32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Has to be taken before `count` grows, as it is the fill level left by the previous call.
    uint32_t used = static_cast<uint32_t>(context->count % 64);
    context->count += length;
    if (used != 0) {
        // With 60 bytes waiting and 10 new ones, 4 complete the block and the other 6 end up at
        // the start of the buffer.
        const uint32_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(context->buffer + used, bytes, take);
        bytes += take;
        length -= take;
        used += take;
        // The block is still incomplete and must not be transformed yet.
        if (used < 64) return;
        Transform(context->state, context->buffer);
    }
    for (; length >= 64; bytes += 64, length -= 64) Transform(context->state, bytes);
    // The buffer holds nothing pending at this point, so the rest, at most 63 bytes, goes to its
    // start.
    if (length != 0) std::memcpy(context->buffer, bytes, length);
}

void Md5Final(Md5Context* context, uint8_t digest[kMd5DigestSize]) {
    // The length must be saved first, because the padding below also passes through Md5Update and
    // raises `count`.
    const uint64_t bits = context->count * 8;
    const uint32_t used = static_cast<uint32_t>(context->count % 64);
    static const uint8_t kPadding[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the 8-byte length. With 3 bytes used it adds
    // 53; with 56 used it adds 64, the largest case and the full size of kPadding.
    Md5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (8 * i));
    // These 8 bytes complete the last block, so Md5Update transforms it and nothing stays
    // buffered.
    Md5Update(context, length, sizeof(length));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = static_cast<uint8_t>(context->state[i] >> (8 * j));
    }
    std::memset(context, 0, sizeof(*context));
}

}  // namespace Common
