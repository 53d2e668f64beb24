/*
 * Maps compared names to child positions, with separate tables for keys and values but positions
 * counted in the one shared list of children. The first look-up reads all the children; later
 * appends and removals adjust the tables, or drop them for a rebuild. Until that first look-up the
 * notifications do nothing.
 */
#include "core/common/registry/entry_index.h"

#include "core/common/registry/entry_names.h"
#include "core/common/registry/registry_document.h"

namespace Common::Registry {

namespace {

const std::u16string* NameOf(const XmlTag& child) {
    static const std::string kName = kRegistryNameAttribute;
    const auto found = child.Attributes.find(kName);
    return found == child.Attributes.end() ? nullptr : &found->second;
}

}  // namespace

EntryIndex::Slots& EntryIndex::SlotsOf(const XmlTag& child) {
    static const std::string kValue = kRegistryValueElement;
    // Anything but a value element is filed as a key.
    return child.Name == kValue ? values_ : keys_;
}

// A child without a name is listed with the empty one.
void EntryIndex::Add(const XmlTag& child, size_t position) {
    const std::u16string* name = NameOf(child);
    // An existing slot keeps its position, so adding in ascending order leaves the first entry's
    // position there and later duplicates only raise the count.
    const auto [slot, added] =
        SlotsOf(child).try_emplace(ComparedName(name == nullptr ? u"" : *name), Slot{position, 1});
    if (!added) ++slot->second.count;
}

size_t EntryIndex::Find(const XmlTag& element, Sort sort, const std::u16string& name) {
    if (!built_) {
        // The tables may hold stale slots, since Removed can clear the flag without emptying them.
        keys_.clear();
        values_.clear();
        for (size_t i = 0; i < element.Children.size(); ++i) Add(*element.Children[i], i);
        built_ = true;
    }
    const Slots& slots = sort == VALUE ? values_ : keys_;
    const auto found = slots.find(ComparedName(name));
    return found == slots.end() ? kNone : found->second.position;
}

void EntryIndex::Appended(const XmlTag& element) {
    if (built_) Add(*element.Children.back(), element.Children.size() - 1);
}

// The child must still be alive and carry the name it was indexed under, or its slot is not found.
void EntryIndex::Removed(const XmlTag& child, size_t position) {
    if (!built_) return;
    const std::u16string* name = NameOf(child);
    Slots& slots = SlotsOf(child);
    const auto found = slots.find(ComparedName(name == nullptr ? u"" : *name));
    if (found != slots.end() && found->second.count > 1) {
        // The first of several entries of one name: which comes next is read again when needed.
        if (found->second.position == position) {
            built_ = false;
            return;
        }
        // A later duplicate went, so the first position still holds.
        --found->second.count;
    } else if (found != slots.end()) {
        slots.erase(found);
    }
    // Both tables shift because they index the same list: with a key, a value and a key at 0, 1
    // and 2, removing the value moves the last key to 1.
    for (Slots* each : {&keys_, &values_})
        for (auto& entry : *each)
            if (entry.second.position > position) --entry.second.position;
}

}  // namespace Common::Registry
