// The look-up of items that keep no index of their entries: their listing is read from the
// start until a name matches.
#pragma once

#include <memory>
#include <string>

#include "core/common/registry/item.h"

namespace Common::Registry {

// Item::FindSubitem by walking the item's listing.
std::unique_ptr<ItemIterator> ScanForSubitem(Item& item, Sort sort, const std::u16string& name);

}  // namespace Common::Registry
