/*
 * Checks the MD5 digest against known values, feeding each input through Init, Update and Final in
 * pieces of several sizes. The result must not depend on where the input is cut.
 */
#include "core/common/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const uint8_t* bytes, size_t size) {
    std::string text;
    // Two digits and the terminator that snprintf adds.
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Feeds the input in pieces of `chunk` bytes (0: all at once).
std::string Digest(const std::string& input, size_t chunk) {
    Common::Md5Context context;
    Common::Md5Init(&context);
    // One more than the size covers the whole input in one piece and is not 0 even for empty
    // input.
    if (chunk == 0) chunk = input.size() + 1;
    for (size_t at = 0; at < input.size(); at += chunk) {
        // The last piece may be shorter: 64 bytes in chunks of 63 go in as 63 and 1.
        const size_t size = std::min(chunk, input.size() - at);
        Common::Md5Update(&context, input.data() + at, static_cast<uint32_t>(size));
    }
    uint8_t digest[Common::kMd5DigestSize];
    Common::Md5Final(&context, digest);
    return Hex(digest, sizeof(digest));
}

struct Vector {
    std::string input;
    const char* digest;
};

// The test suite of RFC 1321, then inputs around the padding limits (checked with md5sum).
const Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    {std::string(1000, 'x'), "398533d48111e9f664b1f64cb10c4b63"},
};

// Chunks of 63, 64 and 65 bytes fall just below, on and above the 64-byte block. Among the inputs,
// 55 bytes plus the 0x80 byte and the 8-byte length fill one block exactly, while 56 need a
// second.
TEST(Md5Test, MatchesKnownDigestsInAnyChunking) {
    for (const auto& v : kVectors) {
        for (size_t chunk : {0, 1, 3, 63, 64, 65}) {
            EXPECT_EQ(Digest(v.input, chunk), v.digest)
                << v.input.size() << " bytes, chunk " << chunk;
        }
    }
}

TEST(Md5Test, FinalClearsTheContext) {
    Common::Md5Context context;
    Common::Md5Init(&context);
    Common::Md5Update(&context, "abc", 3);
    uint8_t digest[Common::kMd5DigestSize];
    Common::Md5Final(&context, digest);
    // Reads the context as raw bytes, so the whole structure has to be zero, not just the chaining
    // state.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
    for (size_t i = 0; i < sizeof(context); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

}  // namespace
