// The MD5 digest of a 256 MiB buffer through Md5Init, Md5Update and Md5Final, beside OpenSSL's
// MD5 of the same bytes. Goal: a ratio of at most 1.1.
#define OPENSSL_SUPPRESS_DEPRECATED  // MD5() is the peer measured, not a choice of ours
#include <openssl/md5.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_rounds.h"
#include "core/common/md5.h"

namespace {

constexpr size_t kBytes = 256u << 20;

}  // namespace

int main() {
    std::vector<uint8_t> data(kBytes);
    std::mt19937_64 random(1321);
    for (size_t i = 0; i < data.size(); i += 8) {
        const uint64_t value = random();
        std::memcpy(&data[i], &value, 8);
    }

    uint8_t ours[Common::kMd5DigestSize], theirs[MD5_DIGEST_LENGTH];
    auto digest = [&] {
        Common::Md5Context context;
        Common::Md5Init(&context);
        Common::Md5Update(&context, data.data(), static_cast<uint32_t>(data.size()));
        Common::Md5Final(&context, ours);
    };
    auto digest_ssl = [&] { MD5(data.data(), data.size(), theirs); };
    digest();
    digest_ssl();
    bench::Require(std::memcmp(ours, theirs, sizeof ours) == 0, "Md5 and MD5 differ");
    bench::PrintRow("MD5 of 256 MiB", "Md5Update", "MD5", bench::Compare(digest, digest_ssl), 1.1);
    return 0;
}
