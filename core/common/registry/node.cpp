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

Node::~Node() {
    item_.reset();
    // A parent released by its own destructor would release its parent in turn, nesting as
    // deep as the tree: the chain is walked here instead.
    std::shared_ptr<Node> parent = std::move(parent_);
    while (parent != nullptr && parent.use_count() == 1) {
        std::shared_ptr<Node> next = std::move(parent->parent_);
        parent.reset();
        parent = std::move(next);
    }
}

std::shared_ptr<Node> Node::Create(std::u16string name, std::shared_ptr<Node> parent,
                                   std::unique_ptr<Item> item) {
    return std::shared_ptr<Node>(new Node(std::move(name), std::move(parent), std::move(item)));
}

std::shared_ptr<Node> Node::GetChild(const std::u16string& id) const {
    const auto found = children_.find(id);
    return found == children_.end() ? nullptr : found->second.lock();
}

void Node::AddChild(const std::u16string& id, const std::shared_ptr<Node>& child) {
    // A removed child stands for no entry: an entry created again under its id replaces it.
    // One look-up serves both the check and the insertion.
    const auto found = children_.lower_bound(id);
    if (found == children_.end() || found->first != id) {
        children_.emplace_hint(found, id, child);
        return;
    }
    const std::shared_ptr<Node> live = found->second.lock();
    if (live != nullptr && live->item_ != nullptr) SafeAssert("!GetChild(id)", kSource, 45);
    found->second = child;
}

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

std::pair<std::u16string, std::u16string> SplitPath(const std::u16string& path) {
    const size_t separator = path.find(u'\\');
    if (separator == std::u16string::npos) return {path, std::u16string()};
    return {path.substr(0, separator), path.substr(separator + 1)};
}

std::u16string ChildId(Sort sort, const std::u16string& name) {
    if (sort != KEY && sort != VALUE) SafeAssert("sort == KEY || sort == VALUE", kSource, 88);
    return (sort == VALUE ? u"v" : u"k") + name;
}

Error LoadChild(const std::shared_ptr<Node>& node, ItemIterator& entries,
                std::shared_ptr<Node>& child) {
    std::u16string name = entries.GetName();
    const std::u16string id = ChildId(entries.IsValue() ? VALUE : KEY, name);
    if (std::shared_ptr<Node> live = node->GetChild(id)) {
        child = std::move(live);
        return Error();
    }
    std::unique_ptr<Item> item;
    Error error = entries.Open(item);
    if (error.Failed()) return error;
    child = Node::Create(std::move(name), node, std::move(item));
    node->AddChild(id, child);
    return Error();
}

Error TryHoldChild(const std::shared_ptr<Node>& node, Sort sort, const std::u16string& name,
                   std::shared_ptr<Node>& child, bool& existed) {
    Lock lock(node->GetLock());
    Item* const item = node->GetItem();
    std::unique_ptr<ItemIterator> found = item == nullptr ? nullptr : item->FindSubitem(sort, name);
    if (found == nullptr)
        return MakeRegistryError(kRegistryErrorDeletedItems,
                                 COMMON_ERROR_SITE(kSource, "TryHoldChild", 117));
    const std::u16string id = ChildId(sort, name);
    if (found->IsValid()) {
        existed = true;
        return LoadChild(node, *found, child);
    }
    found.reset();
    std::unique_ptr<Item> created;
    Error error = item->CreateSubitem(sort, name, created);
    if (error.Failed()) return error;
    child = Node::Create(name, node, std::move(created));
    node->AddChild(id, child);
    existed = false;
    return Error();
}

void MarkRemovedRecursive(const std::shared_ptr<Node>& node) {
    Lock lock(node->GetLock());
    if (node->GetItem() == nullptr) return;
    for (const std::shared_ptr<Node>& child : node->GetLiveChildren()) MarkRemovedRecursive(child);
    node->RemoveItem();
}

}  // namespace Common::Registry
