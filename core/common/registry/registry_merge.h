// The three-way merge of a save: one registry file as it was loaded, as it was changed in
// memory and as it lies on disk now (another tree or process may have saved it meanwhile) gives
// the document that is written.
#pragma once

#include <map>
#include <string>

#include "core/xml/xml_tag.h"

namespace Common::Registry {

// One entry of a level: the element of that name in each document (null where absent).
struct MergeItem {
    const XmlTag* OriginalData = nullptr;
    const XmlTag* NewData = nullptr;
    const XmlTag* OnDiskData = nullptr;
    bool IsKey = false;
};

// By the "name" attribute, compared by code units.
using MergeMap = std::map<std::u16string, MergeItem>;

// Adds the "key" (is_key) or "value" children of the three elements (each may be null) to
// `items`; children without a "name" attribute are left out, and a later child of one document
// replaces an earlier one of the same name.
void CollectMergeItems(MergeMap& items, const XmlTag* original, const XmlTag* current,
                       const XmlTag* on_disk, bool is_key);

// The element that survives: an entry added on one side is kept, a deletion on either side wins
// over a change on the other, and of an entry present everywhere the in-memory one is kept
// (for a key, its children are merged). Null when the entry goes.
const XmlTag* PickMergedItem(const MergeItem& item);

// Merges one level of the three documents into `result`: first the values, then the keys, each
// sorted by name; a value keeps its "type" and its first text piece, and nothing else.
void MergeRegistryTrees(const XmlTag* original, const XmlTag* current, const XmlTag* on_disk,
                        XmlTag& result);

}  // namespace Common::Registry
