// The check a language catalog must pass before lookups use it in place. Inputs describe an
// image compactly: a flags byte (bit 0: take the rest as the image itself; bit 1: a wrong
// length word; bit 2: a wrong count word), then entries of {message number: u16, offset from
// the end of the table: u16} that override where texts start, then the text area. Entries not
// named point at the area's start. An image the check accepts is made the active catalog and
// every text is read to its end, in an allocation of exactly its size (the sanitizer catches a
// read past it).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/common/byte_order.h"
#include "core/common/catalog_image_check.h"
#include "core/common/messages.h"

namespace {

constexpr size_t kTableEnd = 8 + 4 * size_t{Common::kMessageCount};
// The build's list of 8-bit messages; every other text is UTF-16.
constexpr uint32_t kNarrowMessages[] = {VELTRAN_NARROW_MESSAGE_LIST};
constexpr size_t kMaxOverrides = 16;

std::vector<unsigned char> BuildImage(const uint8_t* data, size_t size) {
    const uint8_t flags = data[0];
    ++data;
    --size;
    if (flags & 1) return std::vector<unsigned char>(data, data + size);
    if (size == 0) return {};
    const size_t overrides = std::min({kMaxOverrides, size_t{data[0]}, (size - 1) / 4});
    ++data;
    --size;
    std::vector<unsigned char> image(kTableEnd, 0);
    image.insert(image.end(), data + 4 * overrides, data + size);
    for (uint32_t number = 0; number < Common::kMessageCount; ++number)
        Common::StoreLe32(image.data() + 8 + 4 * size_t{number},
                          static_cast<uint32_t>(kTableEnd - 8 - 4 * number));
    for (size_t i = 0; i < overrides; ++i) {
        const uint32_t number = Common::LoadLe16(data + 4 * i) % Common::kMessageCount;
        const size_t entry = 8 + 4 * size_t{number};
        const uint32_t offset = Common::LoadLe16(data + 4 * i + 2);
        Common::StoreLe32(image.data() + entry, static_cast<uint32_t>(kTableEnd + offset - entry));
    }
    Common::StoreLe32(image.data(), static_cast<uint32_t>(image.size() + ((flags & 2) ? 1 : 0)));
    Common::StoreLe32(image.data() + 4, Common::kCatalogCountWord + ((flags & 4) ? 1 : 0));
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<unsigned char> built = BuildImage(data, size);
    std::unique_ptr<unsigned char[]> image(new unsigned char[built.size()]);
    if (!built.empty()) std::memcpy(image.get(), built.data(), built.size());
    if (!Common::IsValidCatalogImage(image.get(), built.size())) return 0;
    Common::SetActiveCatalog(image.get());
    for (uint32_t number = 0; number < Common::kMessageCount; ++number) {
        const bool narrow = std::find(std::begin(kNarrowMessages), std::end(kNarrowMessages),
                                      number) != std::end(kNarrowMessages);
        const size_t length =
            narrow ? std::strlen(Common::GetNarrowMessageText(number))
                   : std::char_traits<char16_t>::length(Common::GetMessageText(number));
        if (length >= built.size()) std::abort();
    }
    Common::SetActiveCatalog(Common::GetBuiltinCatalog());
    return 0;
}
