// The registry cleanup's record of the values that the install description declares, and how it
// matches them between products, for its tests.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "core/common/error.h"

namespace Common {
class XmlTag;
}

namespace Driver::detail {

// One value that this product declares, and how many other products declare it as well.
struct CleanupEntry {
    int32_t usage = 0;
    uintptr_t root = 0;  // HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER
    std::u16string key;
    std::u16string name;
};
using CleanupList = std::list<CleanupEntry>;

// Walks the "reg-value" children of the "feature_def" children of `root`, the install
// description that stands for the product in `directory`. For this product each value is
// appended to `list`; for another product each entry of `list` that it declares as well (same
// root, key and name equal but for case) is counted. An entry without a known root or a key fails
// the walk with an error that shows the element.
[[nodiscard]] Common::Error CollectRegistryEntriesForUninstall(const Common::XmlTag& root,
                                                               const std::u16string& directory,
                                                               bool is_other_product,
                                                               CleanupList& list);

// Both texts upper-cased with the default rules, then compared unit by unit.
bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b);

}  // namespace Driver::detail
