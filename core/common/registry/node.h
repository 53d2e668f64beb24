// Open-key nodes: every open key or value, and every key on the way from it to the registry
// root, is one shared Node. A node owns the item of its entry and keeps its parent alive; it
// remembers its open children weakly, so that two objects opened for one entry of a tree share
// one node, one item and (for a top-level key) one in-memory document.
//
// Each node has a recursive lock that serialises the work on its item. Most operations take a
// parent's lock and then a child's, but deleting a value takes them the other way round (it
// holds the value's properties while it deletes the value from its key). So a tree, and every
// object opened from it, must be used by one thread at a time; each opening of a registry root
// builds a tree of its own for that.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/noncopyable.h"
#include "core/common/registry/entry_names.h"
#include "core/common/registry/item.h"
#include "core/common/unix/mutex.h"

namespace Common::Registry {

class Node : private NonCopyable {
public:
    // A node for the entry `name` (as its item lists it, or as the caller wrote a new one).
    static std::shared_ptr<Node> Create(std::u16string name, std::shared_ptr<Node> parent,
                                        std::unique_ptr<Item> item);

    const std::u16string& GetName() const { return name_; }
    const std::shared_ptr<Node>& GetParent() const { return parent_; }
    Mutex& GetLock() { return lock_; }

    // The rest is called with the node's lock held.

    // Null once the entry has been removed.
    Item* GetItem() const { return item_.get(); }
    // The live child registered with that sort and exactly that name, or null.
    std::shared_ptr<Node> GetChild(Sort sort, std::u16string_view name) const;
    // Registers a child of that sort under its name, replacing the entry of a child that has
    // been removed. A key and a value of one name stay apart.
    void AddChild(Sort sort, const std::shared_ptr<Node>& child);
    // The live children, keys before values, each sort by the code units of the names.
    std::vector<std::shared_ptr<Node>> GetLiveChildren() const;
    // Tells the item it is removed and destroys it.
    void RemoveItem();

    // The item goes first (a file item saves its file there), then the node's entry in its
    // parent, then the parents that only this node kept alive, one after the other.
    ~Node();

protected:
    Node(std::u16string name, std::shared_ptr<Node> parent, std::unique_ptr<Item> item);

private:
    struct ChildKey {
        Sort sort;
        // The name of the live node that the entry registers: a node takes its entry with it.
        std::u16string_view name;
        bool operator<(const ChildKey& other) const {
            return sort != other.sort ? sort < other.sort : name < other.name;
        }
    };

    // Takes the node's entry out of its parent's table.
    void Unregister();

    const std::u16string name_;
    std::shared_ptr<Node> parent_;
    std::map<ChildKey, std::weak_ptr<Node>> children_;
    Mutex lock_;
    std::unique_ptr<Item> item_;
    // How the parent registered this node, if it did.
    bool registered_ = false;
    Sort sort_ = KEY;
};

// The text before the first backslash and the text after it (empty without a backslash).
std::pair<std::u16string, std::u16string> SplitPath(const std::u16string& path);

// The child node for the current entry of `entries`, an iterator over the item of `node`: the
// live child of its sort and name, else a new node over the entry opened as an item. Called with
// the node's lock held.
Error LoadChild(const std::shared_ptr<Node>& node, ItemIterator& entries,
                std::shared_ptr<Node>& child);

// The child of that sort and name (compared by NamesEqual, first match in listing order),
// created with the name as written when there is none; `existed` tells which. Fails with
// 0xBE0064 on a removed node.
Error TryHoldChild(const std::shared_ptr<Node>& node, Sort sort, const std::u16string& name,
                   std::shared_ptr<Node>& child, bool& existed);

// Removes the items of the node and of all its live descendants, the deepest first.
void MarkRemovedRecursive(const std::shared_ptr<Node>& node);

}  // namespace Common::Registry
