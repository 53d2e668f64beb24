// LockedProps: the attributes and text of a node's item, reached with the node's lock held for
// as long as the holder lives.
#pragma once

#include <memory>

#include "core/common/registry/node.h"

namespace Common::Registry {

class LockedProps : private NonCopyable {
public:
    // Gives up the properties, then the lock, then the node.
    ~LockedProps();

    ItemProps& GetProps() { return *props_; }

private:
    friend std::unique_ptr<LockedProps> OpenLockedProps(const std::shared_ptr<Node>& node);
    explicit LockedProps(std::shared_ptr<Node> node);

    std::shared_ptr<Node> node_;
    std::unique_ptr<ItemProps> props_;
};

// Null when the node has lost its item or its item has no properties.
std::unique_ptr<LockedProps> OpenLockedProps(const std::shared_ptr<Node>& node);

}  // namespace Common::Registry
