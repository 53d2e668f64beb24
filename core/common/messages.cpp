/*
 * Finds message texts in a catalog image reached through one atomic pointer, which starts at the
 * built-in image and can be switched at run time. Returned texts point into the image itself, so
 * an image has to outlive every text taken from it.
 */
#include "core/common/messages.h"

#include <atomic>
#include <cstdlib>

#include "core/common/byte_order.h"
#include "core/common/catalog_loading.h"

namespace Common {
namespace detail {
extern const unsigned char kBuiltinCatalogImage[];
}  // namespace detail

namespace {

// Constant-initialised: the first lookup can come from any static initialiser.
std::atomic<const unsigned char*> g_active_catalog{detail::kBuiltinCatalogImage};

constexpr uint32_t kPluralRuleMessage = 2660;

const unsigned char* Entry(uint32_t number) {
    // Comes before the pointer is read, so a catalog installed by this call already serves the
    // current lookup.
    if (!IsMessageCatalogLoaded()) LoadMessageCatalogOnFirstLookup();
    const unsigned char* position =
        g_active_catalog.load(std::memory_order_acquire) + 8 + 4 * static_cast<size_t>(number);
    // Offsets count from their own slot: number 3 has its slot at byte 20, and a stored 100 leads
    // to byte 120. The number is not range-checked.
    return position + LoadLe32(position);
}

}  // namespace

const char16_t* GetMessageText(uint32_t number) noexcept {
    return reinterpret_cast<const char16_t*>(Entry(number));
}

const char* GetNarrowMessageText(uint32_t number) noexcept {
    return reinterpret_cast<const char*>(Entry(number));
}

int32_t GetPluralRuleFlag() noexcept { return std::atoi(GetNarrowMessageText(kPluralRuleMessage)); }

const unsigned char* GetActiveCatalog() noexcept {
    return g_active_catalog.load(std::memory_order_acquire);
}

void SetActiveCatalog(const unsigned char* image) noexcept {
    // Pairs with the acquire loads: a thread that sees the new pointer also sees the image bytes
    // written before it.
    g_active_catalog.store(image, std::memory_order_release);
}

const unsigned char* GetBuiltinCatalog() noexcept { return detail::kBuiltinCatalogImage; }

bool IsInActiveCatalog(const void* text) noexcept {
    const unsigned char* image = GetActiveCatalog();
    const auto address = reinterpret_cast<uintptr_t>(text);
    const auto start = reinterpret_cast<uintptr_t>(image);
    // The first comparison keeps the unsigned subtraction from wrapping.
    return address >= start && address - start < LoadLe32(image);
}

}  // namespace Common
