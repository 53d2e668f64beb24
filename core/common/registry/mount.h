// The mount tree: the predefined keys as an in-memory tree whose leaves bind a registry path to
// a directory of registry files.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace Common::Registry {

// A key K directly below a mount is the file Prefix + K + Suffix in the directory Path.
struct Mount {
    std::u16string Path;  // absolute, '/' separated
    std::u16string Prefix;
    std::u16string Suffix;
};

// An inner node lists its children in enumeration order; a leaf holds one mount.
struct MountNode {
    using Children = std::vector<MountNode>;

    bool IsLeaf() const { return Content.index() == 1; }

    std::u16string Name;
    std::variant<Children, Mount> Content;
};

}  // namespace Common::Registry
