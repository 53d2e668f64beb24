// Base64Encode and Base64Decode of 64 MiB of mixed text (85 MiB of Base64, no line breaks),
// into UTF-16 text (the registry's values) and narrow text (the installer's data), beside
// OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock on the same bytes. Both sides write into
// buffers kept from the round before. Goals: encode at most 1.1, decode at most 1.2.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_rounds.h"
#include "bench/mixed_text.h"
#include "enterprise/common/strings/base64.h"

namespace {

constexpr size_t kDataBytes = 64u << 20;

template <typename Char>
void Measure(const std::string& text, const char* kind) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    const size_t encoded_size = (size + 2) / 3 * 4;

    // Encoding: OpenSSL writes narrow characters and a terminating zero.
    const std::unique_ptr<unsigned char[]> theirs(new unsigned char[encoded_size + 1]);
    const std::unique_ptr<Char[]> ours(new Char[encoded_size]);
    Char* ours_end = nullptr;
    auto encode_ssl = [&] {
        const int n = EVP_EncodeBlock(theirs.get(), data, static_cast<int>(size));
        bench::Require(static_cast<size_t>(n) == encoded_size, "EVP_EncodeBlock");
    };
    auto encode = [&] {
        ours_end = Common::Base64Encode(ours.get(), data, data + size,
                                        Common::kBase64StandardAlphabet, true);
    };
    encode_ssl();
    encode();
    bench::Require(static_cast<size_t>(ours_end - ours.get()) == encoded_size &&
                       std::equal(ours.get(), ours_end, theirs.get()),
                   "Base64Encode and EVP_EncodeBlock differ");
    bench::PrintRow((std::string("Base64 encode into ") + kind).c_str(), "Base64Encode",
                    "EVP_EncodeBlock", bench::Compare(encode, encode_ssl), 1.1);

    // Decoding: OpenSSL counts the padding bytes of the last group in its result.
    const std::unique_ptr<uint8_t[]> their_bytes(new uint8_t[encoded_size / 4 * 3]);
    const std::unique_ptr<uint8_t[]> our_bytes(new uint8_t[encoded_size / 4 * 3]);
    uint8_t* bytes_end = nullptr;
    auto decode_ssl = [&] {
        const int n =
            EVP_DecodeBlock(their_bytes.get(), theirs.get(), static_cast<int>(encoded_size));
        bench::Require(static_cast<size_t>(n) == encoded_size / 4 * 3, "EVP_DecodeBlock");
    };
    auto decode = [&] {
        bytes_end = Common::Base64Decode(our_bytes.get(), ours.get(), ours_end,
                                         Common::kBase64StandardDecodeTable, true);
    };
    decode_ssl();
    decode();
    bench::Require(bytes_end != nullptr &&
                       static_cast<size_t>(bytes_end - our_bytes.get()) == size &&
                       std::memcmp(our_bytes.get(), data, size) == 0 &&
                       std::memcmp(their_bytes.get(), data, size) == 0,
                   "Base64Decode and EVP_DecodeBlock differ");
    bench::PrintRow((std::string("Base64 decode of ") + kind).c_str(), "Base64Decode",
                    "EVP_DecodeBlock", bench::Compare(decode, decode_ssl), 1.2);
}

}  // namespace

int main() {
    const std::string text = bench::MixedText(kDataBytes);
    std::printf("data: %.1f MiB, %.1f MiB of Base64\n", text.size() / 1048576.0,
                (text.size() + 2) / 3 * 4 / 1048576.0);
    Measure<char16_t>(text, "UTF-16 text");
    Measure<char>(text, "narrow text");
    return 0;
}
