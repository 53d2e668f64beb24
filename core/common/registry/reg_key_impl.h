// The key and value objects over open-key nodes: each holds one shared reference to its node,
// which keeps the node's parents, up to the registry root, alive.
#pragma once

#include <memory>

#include "core/common/registry/node.h"
#include "core/common/registry/reg_key.h"

namespace Common::Registry {

// Null (after an assertion report) for an empty node reference.
std::unique_ptr<RegKey> MakeRegKey(std::shared_ptr<Node> node);
std::unique_ptr<RegValue> MakeRegValue(std::shared_ptr<Node> node);

// The content of a value that was just created: an empty "TString" with an empty data text.
void InitializeNewValue(ItemProps& props);

}  // namespace Common::Registry
