/*
 * Obscures and reveals texts and byte strings with Blowfish in cipher-feedback mode. A text gets a
 * fixed prefix, is laid out as UTF-16 bytes with the low byte first, enciphered and written as
 * Base64; revealing runs the same steps backwards and gives an empty text when one fails. Byte
 * strings go straight through the cipher, without prefix or Base64. Both paths end in
 * BlowfishCfbTransform, which keeps no state between calls.
 */
#include "enterprise/serialize/blowfish_obscurer.h"

// OpenSSL 3 deprecates the low-level Blowfish calls; this file is their one user.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <cstring>

#include "core/common/safe_assert.h"
#include "enterprise/common/strings/base64.h"

namespace Serialization {

namespace {

constexpr char kDefaultKey[] = "Tq7Lm2Vx9RkB4nWc";  // used with its terminating zero
constexpr unsigned char kDefaultIv[8] = {'J', 'h', '3', 'Z', 'p', '8', 'K', 'e'};
// BF_set_key uses at most 72 bytes and would silently ignore the rest of a longer key.
constexpr size_t kMaxKeySize = 72;
// Put in front of every text before it is enciphered, so that no text enciphers to nothing.
constexpr char16_t kTextPrefix[] = u"R7dK2mQx9Lp";
// The terminating zero is not counted, which leaves 11 units. Changing the prefix length breaks
// the revealing of texts already obscured, because Reveal drops exactly this many units.
constexpr size_t kTextPrefixLength = sizeof(kTextPrefix) / sizeof(kTextPrefix[0]) - 1;

class BlowfishObscurer : public Obscurer {
public:
    explicit BlowfishObscurer(const BlowfishObscurerSettings& settings) : settings_(settings) {}

    std::u16string Obscure(const std::u16string& text) const override;
    std::u16string Reveal(const std::u16string& text) const override;
    std::vector<unsigned char> ObscureBinary(
        const std::vector<unsigned char>& data) const override {
        return BlowfishCfbTransform(settings_, data.data(), data.size(), true);
    }
    std::vector<unsigned char> RevealBinary(const std::vector<unsigned char>& data) const override {
        return BlowfishCfbTransform(settings_, data.data(), data.size(), false);
    }

private:
    BlowfishObscurerSettings settings_;
};

std::u16string BlowfishObscurer::Obscure(const std::u16string& text) const {
    const std::u16string plain = kTextPrefix + text;
    std::vector<unsigned char> bytes;
    bytes.reserve(plain.size() * 2);
    // The byte order is fixed here rather than taken from the machine, so the result is the same
    // on every host; Reveal joins the bytes in the same order.
    for (const char16_t unit : plain) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    const std::vector<unsigned char> encryptedData =
        BlowfishCfbTransform(settings_, bytes.data(), bytes.size(), true);
    // The prefix guarantees some input, so an empty result here can only mean that the key was
    // refused.
    if (!COMMON_SAFE_ASSERT(!encryptedData.empty(), "enterprise/serialize/blowfish_obscurer", 57)) {
        return {};
    }
    // Four characters for every begun group of three bytes: an empty text is 11 prefix units, 22
    // bytes, and so 32 characters.
    std::u16string encoded((encryptedData.size() + 2) / 3 * 4, u'\0');
    const char16_t* end = Common::Base64Encode(encoded.data(), encryptedData.data(),
                                               encryptedData.data() + encryptedData.size(),
                                               Common::kBase64StandardAlphabet, true);
    encoded.resize(static_cast<size_t>(end - encoded.data()));
    return encoded;
}

std::u16string BlowfishObscurer::Reveal(const std::u16string& text) const {
    // Only the low byte of each unit counts, as for any narrow Base64 text.
    std::u16string narrowed(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i) narrowed[i] = static_cast<char16_t>(text[i] & 0xFF);
    // Room for three bytes per begun group of four characters, and one more so that the buffer is
    // never empty, even for an empty text: 32 characters give 25 bytes.
    std::vector<unsigned char> bytes((narrowed.size() + 3) / 4 * 3 + 1);
    const unsigned char* end =
        Common::Base64Decode(bytes.data(), narrowed.data(), narrowed.data() + narrowed.size(),
                             Common::kBase64StandardDecodeTable, true);
    if (end == nullptr || end == bytes.data()) return {};
    const std::vector<unsigned char> plain = BlowfishCfbTransform(
        settings_, bytes.data(), static_cast<size_t>(end - bytes.data()), false);
    // An odd number of bytes cannot be whole UTF-16 units.
    if (plain.size() % 2 != 0) return {};
    const size_t units = plain.size() / 2;
    // An obscured empty text has exactly the prefix's 11 units and ends here too; the check also
    // keeps the subtraction below from wrapping around.
    if (units <= kTextPrefixLength) return {};
    std::u16string revealed;
    revealed.reserve(units - kTextPrefixLength);
    for (size_t i = kTextPrefixLength; i < units; ++i) {
        revealed.push_back(static_cast<char16_t>(plain[2 * i] | plain[2 * i + 1] << 8));
    }
    return revealed;
}

}  // namespace

std::unique_ptr<Obscurer> CreateBlowfishObscurer(const BlowfishObscurerSettings& settings) {
    return std::make_unique<BlowfishObscurer>(settings);
}

BlowfishObscurerSettings DefaultBlowfishObscurerSettings() {
    BlowfishObscurerSettings settings;
    // The size of the array includes the terminating zero, so the key has 17 bytes. Leaving the
    // zero out would make a different key, and texts obscured before could not be revealed.
    settings.key.assign(kDefaultKey, kDefaultKey + sizeof(kDefaultKey));
    std::memcpy(settings.iv.data(), kDefaultIv, sizeof(kDefaultIv));
    return settings;
}

std::vector<unsigned char> BlowfishCfbTransform(const BlowfishObscurerSettings& settings,
                                                const unsigned char* data, size_t length,
                                                bool encrypt) {
    // Empty data returns before the key is looked at, so a bad key is not reported for it.
    if (length == 0) return {};
    if (!COMMON_SAFE_ASSERT(!settings.key.empty() && settings.key.size() <= kMaxKeySize,
                            "enterprise/serialize/blowfish_obscurer", 40)) {
        return {};
    }
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(settings.key.size()), settings.key.data());
    std::vector<unsigned char> output(length);
    // The cipher overwrites the vector as it runs, so it works on a copy and the settings stay
    // unchanged for the next call.
    unsigned char iv[sizeof(kDefaultIv)];
    std::memcpy(iv, settings.iv.data(), sizeof(iv));
    // The offset inside the current 8-byte block; it must start at 0 together with a fresh vector.
    // Cipher feedback needs no padding, so the output is as long as the input.
    int position = 0;
    BF_cfb64_encrypt(data, output.data(), static_cast<long>(length), &schedule, iv, &position,
                     encrypt ? BF_ENCRYPT : BF_DECRYPT);
    return output;
}

}  // namespace Serialization
