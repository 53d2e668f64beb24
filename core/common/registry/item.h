// The registry item tree: every place where registry entries live (a level of the predefined
// keys, a mounted directory, a registry file, an element inside a file) is an Item that lists
// its entries, opens one as an item of its own, creates and deletes entries, and, for elements,
// reads and writes attributes and text.
//
// Items have no locks: the open-key node that owns an item serialises every call into it and
// into the iterators and properties it hands out (node.h).
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/noncopyable.h"

namespace Common::Registry {

// The sort of an entry. Any other number is a programming error.
enum Sort : int { KEY = 0, VALUE = 1 };

class ItemIterator;
class ItemProps;
struct Mount;

class Item : private NonCopyable {
public:
    virtual ~Item() = default;
    // An iterator on the first entry, or null when the item has nothing to list.
    virtual std::unique_ptr<ItemIterator> CreateIterator() = 0;
    // The item's own attributes and text, or null when it has none.
    virtual std::unique_ptr<ItemProps> GetProps() = 0;
    // The item's entry has been deleted: nothing of it may reach the disk any more.
    virtual void MarkRemoved() = 0;
    // Creates a new entry (no check for an existing one of that name) as the item `out`.
    virtual Error CreateSubitem(Sort sort, const std::u16string& name,
                                std::unique_ptr<Item>& out) = 0;
    // An iterator on the first entry of that sort whose name matches `name` (NamesEqual), past
    // the end when there is none; null when the item has nothing to list.
    virtual std::unique_ptr<ItemIterator> FindSubitem(Sort sort, const std::u16string& name) = 0;
};

class ItemIterator : private NonCopyable {
public:
    virtual ~ItemIterator() = default;
    virtual void Next() = 0;
    // False past the last entry.
    virtual bool IsValid() = 0;
    virtual std::u16string GetName() = 0;
    virtual bool IsValue() = 0;
    // The current entry as an item of its own.
    virtual Error Open(std::unique_ptr<Item>& out) = 0;
    // Removes the current entry from the item; the iterator then stands on the entry after it.
    virtual Error Delete() = 0;
};

class ItemProps : private NonCopyable {
public:
    virtual ~ItemProps() = default;
    // Attribute names are narrowed to 8 bits per unit; a missing attribute reads as empty.
    virtual std::u16string GetAttribute(const std::u16string& name) = 0;
    virtual void SetAttribute(const std::u16string& name, const std::u16string& value) = 0;
    // The first text piece (empty when there is none).
    virtual std::u16string GetText() = 0;
    virtual void SetText(const std::u16string& text) = 0;
};

// Turns a mount of the predefined tree into the item of its directory.
class ItemFab : private NonCopyable {
public:
    virtual ~ItemFab() = default;
    virtual Error Create(const Mount& mount, std::unique_ptr<Item>& out) = 0;
};

}  // namespace Common::Registry
