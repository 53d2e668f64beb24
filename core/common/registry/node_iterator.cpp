/*
 * Steps through, looks up, opens and deletes the entries of a node while other objects may remove
 * that node in between. An item iterator is paired with a strong reference to its node, and each
 * operation takes the node's lock and tests the item before it touches the iterator. FindEntry
 * chains these steps down a path, GetNode turns the current entry into a shared node, and Delete
 * removes the entry and then marks the open nodes below it as removed.
 */
#include "core/common/registry/node_iterator.h"

#include <tuple>

#include "core/common/registry/registry_errors.h"
#include "core/common/safe_assert.h"
#include "core/common/unix/scoped_lock.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/node_iterator";

using Lock = ScopedLock<Mutex>;

// Takes the lock for the test alone; the answer holds afterwards only if the caller prevents
// removal in the meantime.
bool HasItem(Node& node) {
    Lock lock(node.GetLock());
    return node.GetItem() != nullptr;
}

// The node's entry of that sort whose name matches, or null.
std::unique_ptr<NodeIterator> FindChildEntry(const std::shared_ptr<Node>& node, Sort sort,
                                             const std::u16string& name) {
    Lock lock(node->GetLock());
    Item* const item = node->GetItem();
    std::unique_ptr<ItemIterator> found = item == nullptr ? nullptr : item->FindSubitem(sort, name);
    if (found == nullptr || !found->IsValid()) return nullptr;
    return std::make_unique<NodeIterator>(node, std::move(found));
}

}  // namespace

// No lock is held between two calls, so the item that entries_ lists may have been destroyed since
// the last one. The item test comes first here and in the three methods below, which then answer
// false, do nothing or return an empty name.
bool NodeIterator::IsValid() {
    Lock lock(node_->GetLock());
    return node_->GetItem() != nullptr && entries_->IsValid();
}

bool NodeIterator::IsValue() {
    Lock lock(node_->GetLock());
    return node_->GetItem() != nullptr && entries_->IsValue();
}

void NodeIterator::Next() {
    Lock lock(node_->GetLock());
    if (node_->GetItem() != nullptr) entries_->Next();
}

std::u16string NodeIterator::GetName() {
    Lock lock(node_->GetLock());
    return node_->GetItem() != nullptr ? entries_->GetName() : std::u16string();
}

std::unique_ptr<NodeIterator> OpenNodeIterator(const std::shared_ptr<Node>& node) {
    Lock lock(node->GetLock());
    Item* const item = node->GetItem();
    std::unique_ptr<ItemIterator> entries = item == nullptr ? nullptr : item->CreateIterator();
    if (entries == nullptr) return nullptr;
    return std::make_unique<NodeIterator>(node, std::move(entries));
}

Error GetNode(NodeIterator& iterator, std::shared_ptr<Node>& child) {
    Node& node = *iterator.node_;
    Lock lock(node.GetLock());
    if (node.GetItem() == nullptr)
        return MakeRegistryError(kRegistryErrorDeletedItems,
                                 COMMON_ERROR_SITE(kSource, "GetNode", 56));
    // Past the end the entry's id would be that of an entry with the empty name.
    if (!iterator.entries_->IsValid())
        return MakeRegistryError(kRegistryErrorDeletedEntry,
                                 COMMON_ERROR_SITE(kSource, "GetNode", 60));
    // Loading into a local leaves the caller's child unchanged on failure, including the case
    // where the loaded node turns out to have lost its item.
    std::shared_ptr<Node> loaded;
    Error error = LoadChild(iterator.node_, *iterator.entries_, loaded);
    if (error.Failed()) return error;
    if (!HasItem(*loaded))
        return MakeRegistryError(kRegistryErrorDeletedEntry,
                                 COMMON_ERROR_SITE(kSource, "GetNode", 63));
    child = std::move(loaded);
    return Error();
}

// For the key path "a\b\c" it finds a and b as keys, opening a node for each, and then c with the
// requested sort. The result stands on c in the listing of b, and c itself is not opened.
std::unique_ptr<NodeIterator> FindEntry(const std::shared_ptr<Node>& key, Sort sort,
                                        const std::u16string& path) {
    std::shared_ptr<Node> node = key;
    std::u16string rest = path;
    for (;;) {
        std::u16string head;
        std::tie(head, rest) = SplitPath(rest);
        // An empty head comes from an empty path, a leading backslash or two in a row. A trailing
        // backslash leaves an empty rest instead and does not reach this check.
        if (head.empty()) SafeAssert("!name.empty()", kSource, 75);
        if (!rest.empty() && sort == VALUE) return nullptr;
        std::unique_ptr<NodeIterator> entries =
            FindChildEntry(node, rest.empty() ? sort : KEY, head);
        if (entries == nullptr) return nullptr;
        if (rest.empty()) return entries;
        // The iterator holds its own reference to the old node, so overwriting node here cannot
        // destroy the one whose lock GetNode holds. A key on the way that fails to open counts as
        // not found.
        if (GetNode(*entries, node).Failed()) return nullptr;
    }
}

Error Delete(NodeIterator& iterator) {
    Node& parent = *iterator.node_;
    Lock lock(parent.GetLock());
    if (parent.GetItem() == nullptr)
        return MakeRegistryError(kRegistryErrorDeletedItems,
                                 COMMON_ERROR_SITE(kSource, "Delete", 95));
    ItemIterator& entries = *iterator.entries_;
    // Past the end there is no name to look up a child with, so the item iterator supplies the
    // error.
    if (!entries.IsValid()) return entries.Delete();
    // The open child is fetched before the deletion, while the entry can still give its sort and
    // name. The strong reference keeps it alive until its items have been marked.
    const std::shared_ptr<Node> child =
        parent.GetChild(entries.IsValue() ? VALUE : KEY, entries.GetName());
    if (child != nullptr && !HasItem(*child))
        return MakeRegistryError(kRegistryErrorDeletedItems,
                                 COMMON_ERROR_SITE(kSource, "Delete", 102));
    // The open entries below go only with the entry: a refused deletion leaves them, and their
    // unsaved changes, as they were.
    Error error = entries.Delete();
    if (!error.Failed() && child != nullptr) MarkRemovedRecursive(child);
    return error;
}

}  // namespace Common::Registry
