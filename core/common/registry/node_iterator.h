// NodeIterator: a listing of a node's entries that keeps the node alive. Every step takes the
// node's lock, and a node that has lost its item lists nothing.
#pragma once

#include <memory>
#include <string>

#include "core/common/registry/node.h"

namespace Common::Registry {

class NodeIterator : private NonCopyable {
public:
    NodeIterator(std::shared_ptr<Node> node, std::unique_ptr<ItemIterator> entries)
        : node_(std::move(node)), entries_(std::move(entries)) {}

    bool IsValid();
    bool IsValue();
    void Next();
    std::u16string GetName();

private:
    friend Error GetNode(NodeIterator& iterator, std::shared_ptr<Node>& child);
    friend Error Delete(NodeIterator& iterator);

    // The item iterator goes before the node that may own its item.
    std::shared_ptr<Node> node_;
    std::unique_ptr<ItemIterator> entries_;
};

// A listing of the node's entries, or null when the node has no item or nothing to list.
std::unique_ptr<NodeIterator> OpenNodeIterator(const std::shared_ptr<Node>& node);

// The node of the current entry. Fails with 0xBE0064 when the iterator's node has been removed
// and with 0xBE0065 when the entry's own node has.
Error GetNode(NodeIterator& iterator, std::shared_ptr<Node>& child);

// The entry of that sort at `path` below the key node: backslash-separated key names, the last
// one a value's name for VALUE (a value is never looked up by a longer path). Names match by
// NamesEqual, the first in listing order winning. Null when there is no such entry.
std::unique_ptr<NodeIterator> FindEntry(const std::shared_ptr<Node>& key, Sort sort,
                                        const std::u16string& path);

// Deletes the current entry with everything below it; the open objects of its entries stay
// alive as removed ones. Fails with 0xBE0064 when the iterator's node, or the entry's open node,
// has been removed already; a deletion that the item refuses leaves everything as it was.
Error Delete(NodeIterator& iterator);

}  // namespace Common::Registry
