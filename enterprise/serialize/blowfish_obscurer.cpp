#include "enterprise/serialize/blowfish_obscurer.h"

// OpenSSL 3 deprecates the low-level Blowfish calls; this file is their one user.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <cstring>

#include "core/common/safe_assert.h"

namespace Serialization {

namespace {

constexpr char kDefaultKey[] = "Tq7Lm2Vx9RkB4nWc";  // used with its terminating zero
constexpr unsigned char kDefaultIv[8] = {'J', 'h', '3', 'Z', 'p', '8', 'K', 'e'};
constexpr size_t kMaxKeySize = 72;

}  // namespace

BlowfishObscurerSettings DefaultBlowfishObscurerSettings() {
    BlowfishObscurerSettings settings;
    settings.key.assign(kDefaultKey, kDefaultKey + sizeof(kDefaultKey));
    std::memcpy(settings.iv.data(), kDefaultIv, sizeof(kDefaultIv));
    return settings;
}

std::vector<unsigned char> BlowfishCfbTransform(const BlowfishObscurerSettings& settings,
                                                const unsigned char* data, size_t length,
                                                bool encrypt) {
    if (length == 0) return {};
    if (!COMMON_SAFE_ASSERT(!settings.key.empty() && settings.key.size() <= kMaxKeySize,
                            "enterprise/serialize/blowfish_obscurer", 40)) {
        return {};
    }
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(settings.key.size()), settings.key.data());
    std::vector<unsigned char> output(length);
    unsigned char iv[sizeof(kDefaultIv)];
    std::memcpy(iv, settings.iv.data(), sizeof(iv));
    int position = 0;
    BF_cfb64_encrypt(data, output.data(), static_cast<long>(length), &schedule, iv, &position,
                     encrypt ? BF_ENCRYPT : BF_DECRYPT);
    return output;
}

}  // namespace Serialization
