#include "enterprise/serialize/blowfish_obscurer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Serialization::BlowfishCfbTransform;
using Serialization::BlowfishObscurerSettings;

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The CFB64 vector published with Eric Young's Blowfish test suite.
BlowfishObscurerSettings PublishedSettings() {
    BlowfishObscurerSettings settings;
    settings.key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const Bytes iv = FromHex("FEDCBA9876543210");
    std::copy(iv.begin(), iv.end(), settings.iv.begin());
    return settings;
}

const char kPublishedPlain[] = "7654321 Now is the time for ";  // with its terminating zero
const char kPublishedCipher[] = "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3";

TEST(BlowfishCfbTransformTest, MatchesThePublishedVector) {
    const auto* plain = reinterpret_cast<const unsigned char*>(kPublishedPlain);
    const Bytes cipher = FromHex(kPublishedCipher);
    ASSERT_EQ(cipher.size(), sizeof(kPublishedPlain));
    EXPECT_EQ(BlowfishCfbTransform(PublishedSettings(), plain, sizeof(kPublishedPlain), true),
              cipher);
    EXPECT_EQ(BlowfishCfbTransform(PublishedSettings(), cipher.data(), cipher.size(), false),
              Bytes(plain, plain + sizeof(kPublishedPlain)));
    // Every call restarts the key stream: a prefix enciphers to the cipher's prefix.
    EXPECT_EQ(BlowfishCfbTransform(PublishedSettings(), plain, 11, true),
              Bytes(cipher.begin(), cipher.begin() + 11));
}

TEST(BlowfishCfbTransformTest, EmptyInputAndBadKeysGiveNothing) {
    const unsigned char byte = 'x';
    EXPECT_TRUE(BlowfishCfbTransform(PublishedSettings(), &byte, 0, true).empty());
    for (size_t size : {size_t{0}, size_t{73}}) {
        BlowfishObscurerSettings settings = PublishedSettings();
        settings.key.assign(size, 'k');
        testing::internal::CaptureStderr();
        EXPECT_TRUE(BlowfishCfbTransform(settings, &byte, 1, true).empty());
        EXPECT_NE(testing::internal::GetCapturedStderr().find(
                      "file enterprise/serialize/blowfish_obscurer, line 40"),
                  std::string::npos);
    }
}

TEST(BlowfishObscurerSettingsTest, DefaultKeyIsSixteenLettersAndDigitsWithTheirZero) {
    const BlowfishObscurerSettings settings = Serialization::DefaultBlowfishObscurerSettings();
    ASSERT_EQ(settings.key.size(), 17u);
    EXPECT_EQ(settings.key.back(), 0);
    for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(std::isalnum(settings.key[i])) << i;
    for (unsigned char c : settings.iv) EXPECT_TRUE(std::isalnum(c));
}

}  // namespace
