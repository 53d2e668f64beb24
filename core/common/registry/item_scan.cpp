/*
 * Finds an entry by stepping a fresh iterator over the item's listing until both sort and name
 * match.
 */
#include "core/common/registry/item_scan.h"

#include "core/common/registry/entry_names.h"

namespace Common::Registry {

std::unique_ptr<ItemIterator> ScanForSubitem(Item& item, Sort sort, const std::u16string& name) {
    std::unique_ptr<ItemIterator> entries = item.CreateIterator();
    if (entries == nullptr) return nullptr;
    const bool value = sort == VALUE;
    // A key and a value of the same name stay distinct.
    while (entries->IsValid() &&
           (entries->IsValue() != value || !NamesEqual(entries->GetName(), name)))
        entries->Next();
    return entries;
}

}  // namespace Common::Registry
