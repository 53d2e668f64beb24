// EntryIndex: the children of one element of a registry file by sort and compared name
// (entry_names.h), so that a key finds an entry of its own without reading every name. It is
// built at the first look-up and kept up to date by the element's item, the only one that
// changes the element's children while it lives.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "core/common/registry/item.h"
#include "core/xml/xml_tag.h"

namespace Common::Registry {

class EntryIndex {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The position in `element`'s children of the first entry of that sort whose name matches
    // `name`, or kNone.
    size_t Find(const XmlTag& element, Sort sort, const std::u16string& name);
    // After the last child of `element` was appended.
    void Appended(const XmlTag& element);
    // After `child` was removed from the position `position` of the element's children.
    void Removed(const XmlTag& child, size_t position);

private:
    struct Slot {
        size_t position;  // of the first entry of the name
        size_t count;     // entries of the name
    };
    using Slots = std::unordered_map<std::u16string, Slot>;

    Slots& SlotsOf(const XmlTag& child);
    void Add(const XmlTag& child, size_t position);

    bool built_ = false;
    Slots keys_;
    Slots values_;
};

}  // namespace Common::Registry
