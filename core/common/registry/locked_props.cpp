/*
 * Ties a node's lock to the use of its item's properties, so that both end with the holder.
 */
#include "core/common/registry/locked_props.h"

namespace Common::Registry {

LockedProps::LockedProps(std::shared_ptr<Node> node) : node_(std::move(node)) {
    node_->GetLock().Lock();
}

LockedProps::~LockedProps() {
    props_.reset();
    node_->GetLock().Unlock();
}

std::unique_ptr<LockedProps> OpenLockedProps(const std::shared_ptr<Node>& node) {
    // Locks before the item is looked up; the null returns below unlock through the destructor.
    std::unique_ptr<LockedProps> holder(new LockedProps(node));
    Item* const item = node->GetItem();
    if (item == nullptr) return nullptr;
    holder->props_ = item->GetProps();
    if (holder->props_ == nullptr) return nullptr;
    return holder;
}

}  // namespace Common::Registry
