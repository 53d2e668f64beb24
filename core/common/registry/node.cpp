/*
 * Keeps the graph of open entries: a child holds its parent strongly, a parent finds its children
 * through weak references. LoadChild and TryHoldChild work under the parent's lock, reuse a live
 * child where there is one, and otherwise build a node and register it. Removing an entry destroys
 * the item but leaves the node to whoever holds it, so a null item is the mark of removal that the
 * other functions test.
 */
#include "core/common/registry/node.h"

#include "core/common/registry/registry_errors.h"
#include "core/common/safe_assert.h"
#include "core/common/unix/scoped_lock.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/node";

using Lock = ScopedLock<Mutex>;

}  // namespace

Node::Node(std::u16string name, std::shared_ptr<Node> parent, std::unique_ptr<Item> item)
    : name_(std::move(name)), parent_(std::move(parent)), item_(std::move(item)) {}

// The item goes while the parent is still held and the node still registered, since item code may
// depend on the levels above.
Node::~Node() {
    item_.reset();
    Unregister();
    // A parent released by its own destructor would release its parent in turn, nesting as
    // deep as the tree: the chain is walked here instead.
    std::shared_ptr<Node> parent = std::move(parent_);
    // A use count of 1 means that this local pointer is the last owner. With a\b\c open through c
    // alone, c's destructor takes down b, then a, then the root in successive passes. Moving
    // parent_ out before the reset leaves the nested destructor no item, registration or parent to
    // handle.
    while (parent != nullptr && parent.use_count() == 1) {
        parent->item_.reset();
        parent->Unregister();
        std::shared_ptr<Node> next = std::move(parent->parent_);
        parent.reset();
        parent = std::move(next);
    }
}

// The flag is tested before parent_ is touched, because a root has no parent. The lookup can also
// miss or find another node, when this one was replaced in the table after its removal.
void Node::Unregister() {
    if (!registered_) return;
    registered_ = false;
    Lock lock(parent_->lock_);
    const auto found = parent_->children_.find(ChildKey{sort_, name_});
    if (found == parent_->children_.end()) return;
    // A node registered since under the name keeps the entry.
    const std::shared_ptr<Node> holder = found->second.lock();
    // A null holder is this node inside its own destructor, where the weak reference has already
    // expired. In the destructor's parent walk the node is still alive, and the holder is the node
    // itself.
    if (holder == nullptr || holder.get() == this) parent_->children_.erase(found);
}

std::shared_ptr<Node> Node::Create(std::u16string name, std::shared_ptr<Node> parent,
                                   std::unique_ptr<Item> item) {
    // The node and its count in one allocation.
    struct Shared : Node {
        Shared(std::u16string name, std::shared_ptr<Node> parent, std::unique_ptr<Item> item)
            : Node(std::move(name), std::move(parent), std::move(item)) {}
    };
    return std::make_shared<Shared>(std::move(name), std::move(parent), std::move(item));
}

// The match is exact, by code units. The result may be a node whose item is gone, so callers that
// need a usable entry check for the item as well.
std::shared_ptr<Node> Node::GetChild(Sort sort, std::u16string_view name) const {
    const auto found = children_.find(ChildKey{sort, name});
    return found == children_.end() ? nullptr : found->second.lock();
}

void Node::AddChild(Sort sort, const std::shared_ptr<Node>& child) {
    child->sort_ = sort;
    child->registered_ = true;
    const ChildKey key{sort, child->name_};
    const auto found = children_.lower_bound(key);
    // lower_bound gives the first key not less than the new one; if the new key is less than that,
    // no equal key exists and the position serves as the insertion hint.
    if (found == children_.end() || key < found->first) {
        children_.emplace_hint(found, key, child);
        return;
    }
    // A removed child stands for no entry: an entry created again under its name replaces it,
    // and from now on names the new node.
    const std::shared_ptr<Node> live = found->second.lock();
    if (live != nullptr && live->item_ != nullptr) SafeAssert("!GetChild(id)", kSource, 45);
    // The key holds a view into the old child's name, which dies with that child. The entry is
    // therefore taken out and given a key that views the new child's name; assigning the weak
    // pointer alone would leave a dangling view.
    auto entry = children_.extract(found);
    entry.key() = key;
    entry.mapped() = child;
    children_.insert(std::move(entry));
}

// Returns strong references, so no listed child can be destroyed, and erase itself from children_,
// while the caller walks the result.
std::vector<std::shared_ptr<Node>> Node::GetLiveChildren() const {
    std::vector<std::shared_ptr<Node>> live;
    for (const auto& entry : children_)
        if (std::shared_ptr<Node> child = entry.second.lock()) live.push_back(std::move(child));
    return live;
}

void Node::RemoveItem() {
    if (item_ == nullptr) return;
    item_->MarkRemoved();
    item_.reset();
}

// Splits at the first backslash: "a\b\c" gives "a" and "b\c". Both "a" and "a\" give "a" and an
// empty rest, so a trailing backslash makes no difference to callers that loop until the rest is
// empty.
std::pair<std::u16string, std::u16string> SplitPath(const std::u16string& path) {
    const size_t separator = path.find(u'\\');
    if (separator == std::u16string::npos) return {path, std::u16string()};
    return {path.substr(0, separator), path.substr(separator + 1)};
}

Error LoadChild(const std::shared_ptr<Node>& node, ItemIterator& entries,
                std::shared_ptr<Node>& child) {
    std::u16string name = entries.GetName();
    const Sort sort = entries.IsValue() ? VALUE : KEY;
    // Looks up by the name the entry lists, not the one the caller typed, so requests that differ
    // in case end at one node.
    if (std::shared_ptr<Node> live = node->GetChild(sort, name)) {
        child = std::move(live);
        return Error();
    }
    std::unique_ptr<Item> item;
    Error error = entries.Open(item);
    if (error.Failed()) return error;
    child = Node::Create(std::move(name), node, std::move(item));
    node->AddChild(sort, child);
    return Error();
}

Error TryHoldChild(const std::shared_ptr<Node>& node, Sort sort, const std::u16string& name,
                   std::shared_ptr<Node>& child, bool& existed) {
    if (sort != KEY && sort != VALUE) {
        SafeAssert("sort == KEY || sort == VALUE", kSource, 88);
        sort = KEY;
    }
    Lock lock(node->GetLock());
    Item* const item = node->GetItem();
    std::unique_ptr<ItemIterator> found = item == nullptr ? nullptr : item->FindSubitem(sort, name);
    if (found == nullptr)
        return MakeRegistryError(kRegistryErrorDeletedItems,
                                 COMMON_ERROR_SITE(kSource, "TryHoldChild", 117));
    if (found->IsValid()) {
        existed = true;
        return LoadChild(node, *found, child);
    }
    // The iterator is released before CreateSubitem changes the entries it was listing.
    found.reset();
    std::unique_ptr<Item> created;
    Error error = item->CreateSubitem(sort, name, created);
    if (error.Failed()) return error;
    child = Node::Create(name, node, std::move(created));
    node->AddChild(sort, child);
    existed = false;
    return Error();
}

void MarkRemovedRecursive(const std::shared_ptr<Node>& node) {
    Lock lock(node->GetLock());
    if (node->GetItem() == nullptr) return;
    // The lock stays held through the recursion, so locks are taken from parent to child. A node
    // without an item ends the descent: its live children were handled before its own item went.
    for (const std::shared_ptr<Node>& child : node->GetLiveChildren()) MarkRemovedRecursive(child);
    node->RemoveItem();
}

}  // namespace Common::Registry
