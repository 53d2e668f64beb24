/*
 * Presents the in-memory mount tree as registry items that can be listed and opened but not
 * changed. A listing walks the child vector of an inner node; opening an entry yields another item
 * over the same tree or, at a leaf, what the factory builds from the mount. Items and iterators
 * hold plain pointers into the tree, so the child vectors must stay unmodified while they are in
 * use.
 */
#include "core/common/registry/mem_item.h"

#include "core/common/registry/item_scan.h"
#include "core/common/registry/registry_errors.h"
#include "core/common/safe_assert.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/mem_item";

}  // namespace

class MemItem::Iterator : public ItemIterator {
public:
    Iterator(const MountNode::Children& children, ItemFab* fab)
        : at_(children.begin()), end_(children.end()), fab_(fab) {}

    void Next() override {
        if (at_ != end_) ++at_;
    }
    bool IsValid() override { return at_ != end_; }
    std::u16string GetName() override { return IsValid() ? at_->Name : std::u16string(); }
    bool IsValue() override { return false; }
    Error Open(std::unique_ptr<Item>& out) override {
        if (!IsValid())
            return MakeRegistryError(kRegistryErrorDeletedEntry,
                                     COMMON_ERROR_SITE(kSource, "Open", 36));
        // A leaf needs the factory, so a null one is refused here; inner levels open without it.
        if (at_->IsLeaf()) {
            if (fab_ == nullptr)
                return MakeRegistryError(kRegistryErrorNotSupported,
                                         COMMON_ERROR_SITE(kSource, "Open", 38));
            return fab_->Create(std::get<Mount>(at_->Content), out);
        }
        // The new item points at the child inside the vector, not at a copy.
        out = std::make_unique<MemItem>(&*at_, fab_);
        return Error();
    }
    Error Delete() override {
        return MakeRegistryError(kRegistryErrorNotSupported,
                                 COMMON_ERROR_SITE(kSource, "Delete", 43));
    }

private:
    MountNode::Children::const_iterator at_;
    const MountNode::Children::const_iterator end_;
    ItemFab* const fab_;
};

std::unique_ptr<ItemIterator> MemItem::CreateIterator() {
    // The leaf test must precede std::get, which throws when the variant holds a Mount.
    if (node_ == nullptr || node_->IsLeaf()) return nullptr;
    return std::make_unique<Iterator>(std::get<MountNode::Children>(node_->Content), fab_);
}

Error MemItem::CreateSubitem(Sort, const std::u16string&, std::unique_ptr<Item>&) {
    return MakeRegistryError(kRegistryErrorNotSupported,
                             COMMON_ERROR_SITE(kSource, "CreateSubitem", 60));
}

std::unique_ptr<ItemIterator> MemItem::FindSubitem(Sort sort, const std::u16string& name) {
    return ScanForSubitem(*this, sort, name);
}

// The base copies the raw pointers before the members move the owners out of the parameters. The
// move leaves the tree and factory at their addresses, so those pointers stay good.
RootItem::RootItem(std::unique_ptr<MountNode> tree, std::unique_ptr<ItemFab> fab)
    : MemItem(tree.get(), fab.get()), tree_(std::move(tree)), fab_(std::move(fab)) {
    if (tree_ == nullptr || fab_ == nullptr)
        SafeAssert("StandardTreeHolder.get() && Fab.get()", kSource, 65);
}

}  // namespace Common::Registry
