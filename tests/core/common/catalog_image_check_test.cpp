#include "core/common/catalog_image_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/common/byte_order.h"
#include "core/common/messages.h"

namespace Common {
namespace {

using Image = std::vector<unsigned char>;

const std::set<uint32_t> kNarrow = {486,  488,  491,  2410, 2487, 2490, 2660, 2731,
                                    2732, 2830, 3242, 3255, 3952, 3953, 3954, 3960,
                                    3961, 3966, 3967, 4012, 4110, 4111, 4454};
constexpr size_t kTableEnd = 8 + 4 * size_t{kMessageCount};

void Store32(Image& image, size_t at, uint32_t value) { StoreLe32(&image.at(at + 3) - 3, value); }

void PointAt(Image& image, uint32_t number, size_t target) {
    const size_t entry = 8 + 4 * size_t{number};
    Store32(image, entry, static_cast<uint32_t>(target - entry));
}

// Every wide entry points at one empty UTF-16 text, every narrow entry at the narrow "a".
Image SmallImage() {
    Image image(kTableEnd, 0);
    image.insert(image.end(), {0, 0});    // the wide text at kTableEnd
    image.insert(image.end(), {'a', 0});  // the narrow text at kTableEnd + 2
    for (uint32_t j = 0; j < kMessageCount; ++j)
        PointAt(image, j, kTableEnd + (kNarrow.count(j) ? 2 : 0));
    Store32(image, 0, static_cast<uint32_t>(image.size()));
    Store32(image, 4, kCatalogCountWord);
    return image;
}

bool Check(const Image& image) {
    // An exact-size copy, so that a read past the end is caught by the sanitizer.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[image.size()]);
    std::memcpy(copy.get(), image.data(), image.size());
    return IsValidCatalogImage(copy.get(), image.size());
}

TEST(CatalogImageCheckTest, CatalogsOfTheGeneratorPass) {
    const unsigned char* builtin = GetBuiltinCatalog();
    EXPECT_TRUE(Check(Image(builtin, builtin + LoadLe32(builtin))));

    std::ifstream in(VELTRAN_TEST_BINARY_DIR "/core/common/ru_test.msg", std::ios::binary);
    ASSERT_TRUE(in);
    EXPECT_TRUE(Check(Image(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())));
    EXPECT_TRUE(Check(SmallImage()));
}

TEST(CatalogImageCheckTest, DamagedImagesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(Image&);
    };
    const Case cases[] = {
        {"length word differs from the length",
         [](Image& i) { Store32(i, 0, static_cast<uint32_t>(i.size() + 1)); }},
        {"count word is not the program's", [](Image& i) { Store32(i, 4, kMessageCount); }},
        {"shorter than the offset table",
         [](Image& i) {
             i.resize(kTableEnd - 4);
             Store32(i, 0, static_cast<uint32_t>(i.size()));
         }},
        {"an entry points past the end", [](Image& i) { PointAt(i, 17, i.size()); }},
        {"an entry wraps around", [](Image& i) { Store32(i, 8 + 4 * 17, 0xFFFFFFF0u); }},
        {"a wide text at an odd offset",
         [](Image& i) {
             // Two zero bytes follow the odd offset: only the offset check refuses it.
             i.insert(i.end(), {0, 0, 0, 0});
             Store32(i, 0, static_cast<uint32_t>(i.size()));
             PointAt(i, 385, kTableEnd + 5);
         }},
        {"a narrow text without its 0 byte", [](Image& i) { i.back() = 'b'; }},
        {"a wide text without its 0 unit",
         [](Image& i) {
             // The narrow text "a\0" read as UTF-16 is the unit 0x0061: not a terminator.
             PointAt(i, 385, kTableEnd + 2);
         }},
    };
    for (const Case& c : cases) {
        Image image = SmallImage();
        c.damage(image);
        EXPECT_FALSE(Check(image)) << c.what;
    }
}

}  // namespace
}  // namespace Common
