// The items of the predefined keys: MemItem is one inner level of the mount tree, RootItem the
// whole registry's root, which owns the tree and the factory that opens its mounts.
#pragma once

#include <memory>

#include "core/common/registry/item.h"
#include "core/common/registry/mount.h"

namespace Common::Registry {

// Lists the children of an inner node; a child that is a mount opens through the factory, an
// inner child as a MemItem of its own. Entries can neither be created nor deleted here.
class MemItem : public Item {
public:
    // Neither is owned; both outlive the item.
    MemItem(const MountNode* node, ItemFab* fab) : node_(node), fab_(fab) {}

    std::unique_ptr<ItemIterator> CreateIterator() override;
    std::unique_ptr<ItemProps> GetProps() override { return nullptr; }
    void MarkRemoved() override {}
    Error CreateSubitem(Sort sort, const std::u16string& name, std::unique_ptr<Item>& out) override;
    std::unique_ptr<ItemIterator> FindSubitem(Sort sort, const std::u16string& name) override;

private:
    class Iterator;

    const MountNode* node_;
    ItemFab* fab_;
};

class RootItem : public MemItem {
public:
    RootItem(std::unique_ptr<MountNode> tree, std::unique_ptr<ItemFab> fab);

private:
    std::unique_ptr<MountNode> tree_;
    std::unique_ptr<ItemFab> fab_;
};

}  // namespace Common::Registry
