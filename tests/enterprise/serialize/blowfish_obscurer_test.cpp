#include "enterprise/serialize/blowfish_obscurer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/common/unix/tls.h"
#include "enterprise/serialize/obscurer_instance_detail.h"
#include "tests/support/assert_capture.h"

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
        test_support::AssertCapture capture;
        EXPECT_TRUE(BlowfishCfbTransform(settings, &byte, 1, true).empty());
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_NE(capture.Reports()[0].find("file enterprise/serialize/blowfish_obscurer, line 40"),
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

namespace {

std::unique_ptr<Serialization::Obscurer> DefaultObscurer() {
    return Serialization::CreateBlowfishObscurer();
}

TEST(BlowfishObscurerTest, RevealGivesBackEveryObscuredText) {
    const std::u16string texts[] = {
        u"",
        u"a",
        u"a text of some length, with punctuation!",
        u"Gr\u00FC\u00DFe \u2713 \U0001F600",
        std::u16string(u"a\0b", 3),
        std::u16string(1000, u'\xD800'),  // lone surrogates travel as any unit
    };
    const auto obscurer = DefaultObscurer();
    for (const auto& text : texts) {
        const std::u16string obscured = obscurer->Obscure(text);
        EXPECT_NE(obscured, text);
        EXPECT_EQ(obscured.size() % 4, 0u);
        EXPECT_EQ(obscured.find_first_not_of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                             u"0123456789+/="),
                  std::u16string::npos);
        EXPECT_EQ(obscurer->Obscure(text), obscured);  // the key stream restarts every call
        EXPECT_EQ(obscurer->Reveal(obscured), text);
    }
}

// Stored texts depend on the built-in key, vector and prefix staying what they are. The value
// was checked against OpenSSL's EVP BF-CFB with the same 17-byte key.
TEST(BlowfishObscurerTest, DefaultSettingsGiveTheStoredForm) {
    EXPECT_EQ(DefaultObscurer()->Obscure(u"abc"), u"mpZzV/4vkrln4Rq6LPAj1j4i/2+MtNyvL8JItA==");
}

TEST(BlowfishObscurerTest, OtherSettingsCannotRevealTheText) {
    Serialization::BlowfishObscurerSettings settings =
        Serialization::DefaultBlowfishObscurerSettings();
    settings.key[0] ^= 1;
    const auto other = Serialization::CreateBlowfishObscurer(settings);
    const std::u16string obscured = DefaultObscurer()->Obscure(u"some text");
    EXPECT_NE(other->Obscure(u"some text"), obscured);
    EXPECT_NE(other->Reveal(obscured), u"some text");
    EXPECT_EQ(other->Reveal(other->Obscure(u"some text")), u"some text");
}

std::u16string Base64Of(size_t bytes) {
    // Any bytes do: "AAAA" is three zero bytes.
    std::u16string text;
    for (size_t i = 0; i < bytes / 3; ++i) text += u"AAAA";
    if (bytes % 3 == 1) text += u"AA==";
    if (bytes % 3 == 2) text += u"AAA=";
    return text;
}

TEST(BlowfishObscurerTest, MalformedTextsRevealNothing) {
    const auto obscurer = DefaultObscurer();
    const struct {
        std::u16string text;
        const char* why;
    } cases[] = {
        {u"", "no bytes"},
        {u" \r\n", "only skipped characters"},
        {u"@@@@", "invalid Base64"},
        {u"YQ=", "one padding character where two are needed"},
        {u"YQ", "no padding"},
        {Base64Of(3), "an odd number of bytes"},
        {Base64Of(23), "an odd number of bytes"},
        {Base64Of(22), "eleven units: only the prefix"},
        {Base64Of(2), "one unit"},
        {std::u16string(u"AA\xFF\x00A=", 5), "a unit that narrows to an invalid byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(obscurer->Reveal(c.text), u"") << c.why;
    }
    EXPECT_EQ(obscurer->Reveal(Base64Of(24)).size(), 1u);
}

TEST(BlowfishObscurerTest, RevealReadsOnlyTheLowByteOfEachUnit) {
    const auto obscurer = DefaultObscurer();
    std::u16string obscured = obscurer->Obscure(u"text");
    for (char16_t& unit : obscured) unit = static_cast<char16_t>(unit | 0x4100);
    EXPECT_EQ(obscurer->Reveal(obscured), u"text");
}

TEST(BlowfishObscurerTest, BinaryFormsAreTheTransformBothWays) {
    const auto obscurer = DefaultObscurer();
    EXPECT_TRUE(obscurer->ObscureBinary({}).empty());
    EXPECT_TRUE(obscurer->RevealBinary({}).empty());
    const Bytes data = {0, 1, 2, 0xFF, 'a', 'b', 'c', 0x80, 9, 10, 11};
    const Bytes obscured = obscurer->ObscureBinary(data);
    EXPECT_EQ(obscured, BlowfishCfbTransform(Serialization::DefaultBlowfishObscurerSettings(),
                                             data.data(), data.size(), true));
    EXPECT_NE(obscured, data);
    EXPECT_EQ(obscurer->RevealBinary(obscured), data);
}

TEST(BlowfishObscurerTest, ProcessObscurerIsMadeAtStartUp) {
    const Serialization::Obscurer* obscurer = Serialization::detail::GetProcessObscurer();
    ASSERT_NE(obscurer, nullptr);
    EXPECT_NE(Serialization::detail::GetProcessObscurerKey(), Common::Tls::OUT_OF_INDEXES);
    EXPECT_EQ(obscurer->Obscure(u"abc"), DefaultObscurer()->Obscure(u"abc"));
}

}  // namespace
