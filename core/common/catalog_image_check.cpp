#include "core/common/catalog_image_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/common/byte_order.h"
#include "core/common/messages.h"

namespace Common {

namespace {

// The build's list of 8-bit messages (VELTRAN_NARROW_MESSAGES), the same for every catalog.
constexpr uint32_t kNarrowMessages[] = {VELTRAN_NARROW_MESSAGE_LIST};

constexpr size_t kTableOffset = 8;

bool IsNarrow(uint32_t number) {
    return std::find(std::begin(kNarrowMessages), std::end(kNarrowMessages), number) !=
           std::end(kNarrowMessages);
}

// Whether a text starting at each offset ends inside the image. The starts are taken in
// ascending order, and a terminator found for one start serves every later start before it,
// so the image is scanned once however the entries overlap.
bool AllTerminated(const unsigned char* image, size_t size, std::vector<size_t>& starts,
                   size_t unit) {
    std::sort(starts.begin(), starts.end());
    size_t terminator = 0;
    bool found = false;
    for (const size_t start : starts) {
        if (found && start <= terminator) continue;
        found = false;
        for (size_t at = start; at + unit <= size; at += unit) {
            if (image[at] == 0 && (unit == 1 || image[at + 1] == 0)) {
                terminator = at;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace

bool IsValidCatalogImage(const unsigned char* image, size_t size) {
    if (size < kTableOffset + 4 * size_t{kMessageCount}) return false;
    if (LoadLe32(image) != size || LoadLe32(image + 4) != kCatalogCountWord) return false;
    std::vector<size_t> narrow_starts;
    std::vector<size_t> wide_starts;
    for (uint32_t number = 0; number < kMessageCount; ++number) {
        const size_t entry = kTableOffset + 4 * size_t{number};
        const size_t start = entry + LoadLe32(image + entry);
        if (start >= size) return false;
        if (IsNarrow(number)) {
            narrow_starts.push_back(start);
        } else {
            if (start % 2 != 0) return false;
            wide_starts.push_back(start);
        }
    }
    return AllTerminated(image, size, narrow_starts, 1) &&
           AllTerminated(image, size, wide_starts, 2);
}

}  // namespace Common
