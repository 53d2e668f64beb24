/*
 * Checks the message catalog, a single memory image with a header, an offset table and the texts,
 * from which messages are looked up by number. The tests walk the built-in image, then switch the
 * active one and put it back. The active catalog is global to the process, so the order of those
 * steps matters.
 */
#include "core/common/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "core/common/byte_order.h"

namespace Common {
namespace {

// Numbers whose texts are stored as 8-bit characters; the walk below checks the others as UTF-16.
const std::set<uint32_t> kNarrow = {486,  488,  491,  2410, 2487, 2490, 2660, 2731,
                                    2732, 2830, 3242, 3255, 3952, 3953, 3954, 3960,
                                    3961, 3966, 3967, 4012, 4110, 4111, 4454};

TEST(MessagesTest, BuiltinImageHeader) {
    const unsigned char* image = GetBuiltinCatalog();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image) % 4, 0u);
    EXPECT_EQ(LoadLe32(image + 4), kCatalogCountWord);
    EXPECT_EQ(GetActiveCatalog(), image);
}

TEST(MessagesTest, EveryNumberYieldsATerminatedTextInsideTheImage) {
    const unsigned char* image = GetBuiltinCatalog();
    // The first word of the image is its total size in bytes.
    const uint32_t total = LoadLe32(image);
    const unsigned char* end = image + total;
    // The image ends exactly with the terminator of the last narrow text.
    EXPECT_EQ(end[-1], 0);
    for (uint32_t j = 0; j < kMessageCount; ++j) {
        const auto* text = reinterpret_cast<const unsigned char*>(GetMessageText(j));
        // Texts start after the 8-byte header and the table of four bytes per message.
        ASSERT_GE(text, image + 8 + 4 * kMessageCount) << j;
        ASSERT_LT(text, end) << j;
        if (kNarrow.count(j)) {
            // The narrow texts lie behind the wide ones, so each has to come after text 4472.
            EXPECT_GT(text, reinterpret_cast<const unsigned char*>(GetMessageText(4472))) << j;
            EXPECT_NE(std::memchr(text, 0, static_cast<size_t>(end - text)), nullptr) << j;
        } else {
            ASSERT_EQ(reinterpret_cast<uintptr_t>(text) % 2, 0u) << j;
            const char16_t* w = GetMessageText(j);
            // The scan needs both bytes of a unit to be inside the image, so a missing terminator
            // cannot carry it past the end.
            size_t n = 0;
            while (reinterpret_cast<const unsigned char*>(w + n) + 1 < end && w[n] != 0) ++n;
            EXPECT_EQ(w[n], 0) << j;
        }
    }
}

TEST(MessagesTest, QuotedTexts) {
    EXPECT_EQ(std::u16string(GetMessageText(385)), u"Success");
    EXPECT_EQ(std::u16string(GetMessageText(2226)), u"The end of the file has been reached.");
    EXPECT_STREQ(GetNarrowMessageText(2660), "1");
    EXPECT_EQ(GetPluralRuleFlag(), 1);
}

TEST(MessagesTest, InActiveCatalog) {
    EXPECT_TRUE(IsInActiveCatalog(GetMessageText(0)));
    EXPECT_TRUE(IsInActiveCatalog(GetNarrowMessageText(4454)));
    EXPECT_FALSE(IsInActiveCatalog(u"elsewhere"));
    // The address just past the last byte is already outside.
    EXPECT_FALSE(IsInActiveCatalog(GetBuiltinCatalog() + LoadLe32(GetBuiltinCatalog())));
}

// A language catalog made by the same generator, switched to and back.
TEST(MessagesTest, SwitchingTheActiveImage) {
    std::ifstream in(VELTRAN_TEST_BINARY_DIR "/core/common/ru_test.msg", std::ios::binary);
    ASSERT_TRUE(in);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Static and aligned to four bytes, like the built-in image, whose words are 32 bits wide.
    alignas(4) static unsigned char image[1 << 16];
    ASSERT_LT(bytes.size(), sizeof image);
    std::memcpy(image, bytes.data(), bytes.size());
    ASSERT_EQ(LoadLe32(image), bytes.size());
    GetMessageText(0);  // the first lookup loads the user's catalog; switch after it
    SetActiveCatalog(image);
    EXPECT_EQ(GetPluralRuleFlag(), 0);
    EXPECT_EQ(std::u16string(GetMessageText(385)), u"\u0423\u0441\u043f\u0435\u0445");
    EXPECT_TRUE(IsInActiveCatalog(GetMessageText(385)));
    // Puts the built-in image back, since other tests in this process expect it to be active.
    SetActiveCatalog(GetBuiltinCatalog());
    EXPECT_EQ(GetPluralRuleFlag(), 1);
}

}  // namespace
}  // namespace Common
