// The three-way merge of a save: one registry file as it was loaded, as it was changed in
// memory and as it lies on disk now (another tree or process may have saved it meanwhile) gives
// the document that is written.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/xml/xml_tag.h"

namespace Common::Registry {

// One entry of a level: the element of that name in each document (null where absent).
struct MergeItem {
    const XmlTag* OriginalData = nullptr;
    XmlTag* NewData = nullptr;
    XmlTag* OnDiskData = nullptr;
    bool IsKey = false;
};

// The entries of one level by their "name" attribute, compared as look-ups compare names
// (entry_names.h) and in that order; each is named as the first document that holds it spells it.
using MergeItems = std::vector<std::pair<std::u16string_view, MergeItem>>;

// The "key" (is_key) or "value" children of the three elements (each may be null); children
// without a "name" attribute are left out, and a later child of one document replaces an earlier
// one of the same name.
MergeItems CollectMergeItems(const XmlTag* original, XmlTag* current, XmlTag* on_disk, bool is_key);

// The element that survives: an entry added on one side is kept, a deletion on either side wins
// over a change on the other, and of an entry present everywhere the in-memory one is kept
// (for a key, its children are merged). Null when the entry goes.
XmlTag* PickMergedItem(const MergeItem& item);

// Makes `root` the document that merging it alone (nothing loaded, nothing on disk) into a new
// root for the key `name` would give, in place: for a save that has nothing to merge with.
void CanonicalizeRegistryTree(XmlTag& root, const std::u16string& name);

// Merges one level of the three documents into `result`: first the values, then the keys, each
// sorted by the code units of their names, spelt as the element kept spells them (the one in
// memory where it is kept); a value keeps its "type" (empty when it has none) and its first text
// piece, and nothing else. The values kept are moved out of `current` and `on_disk` rather than
// copied, so both are left to be destroyed.
void MergeRegistryTrees(const XmlTag* original, XmlTag* current, XmlTag* on_disk, XmlTag& result);

}  // namespace Common::Registry
