// The message catalog: messages named by number, looked up in the active catalog image.
#pragma once

#include <cstdint>

namespace Common {

constexpr uint32_t kMessageCount = 4473;
// The count word of every catalog of this program; a catalog file must carry it to be used.
constexpr uint32_t kCatalogCountWord = 4476;

// The text of message `number` (0 to kMessageCount - 1) in the active image (the first lookup
// loads the catalog of the user-interface language): UTF-16, or 8-bit for the narrow messages
// (read those through GetNarrowMessageText). Valid until exit.
const char16_t* GetMessageText(uint32_t number) noexcept;
const char* GetNarrowMessageText(uint32_t number) noexcept;

// Narrow message 2660 as a number: non-zero selects the two-form plural rule.
int32_t GetPluralRuleFlag() noexcept;

// The image lookups use; it is never null.
const unsigned char* GetActiveCatalog() noexcept;
void SetActiveCatalog(const unsigned char* image) noexcept;
const unsigned char* GetBuiltinCatalog() noexcept;

// True when `text` lies inside the active image (such texts outlive every error record).
bool IsInActiveCatalog(const void* text) noexcept;

}  // namespace Common
