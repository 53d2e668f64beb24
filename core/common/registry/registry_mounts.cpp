/*
 * Builds the mount tree by feeding a fixed table of paths and directories, row by row, to a
 * recursive insert. Each call of the insert splits off the first name of the path, then either
 * appends a leaf for the last name or steps into the inner node of that name, which it appends
 * first when there is none. Rows therefore share the inner nodes of their common beginnings.
 */
#include "core/common/registry/registry_mounts.h"

#include <tuple>

#include "core/common/registry/node.h"
#include "core/common/registry/registry_errors.h"
#include "core/common/safe_assert.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/registry_mounts";

}  // namespace

std::unique_ptr<MountNode> BuildRegistryMounts(const std::u16string& system_dir) {
    auto tree = std::make_unique<MountNode>(MountNode{u"root", MountNode::Children()});
    const std::u16string maker = kMakerName;
    const std::pair<std::u16string, std::u16string> kTable[] = {
        {u"HKEY_LOCAL_MACHINE\\Software\\" + maker, system_dir},
        {u"HKEY_LOCAL_MACHINE\\Software\\Policies\\" + maker, system_dir + u"/Policies"},
        {u"HKEY_CLASSES_ROOT", system_dir + u"/ClassesRoot"},
        {u"HKEY_USERS", system_dir + u"/Users"},
    };
    for (const auto& [path, directory] : kTable) {
        // The table names no path through a leaf.
        static_cast<void>(
            AddRegistryMount(*tree, path, Mount{directory, u"", kRegistryFileSuffix}));
    }
    return tree;
}

Error AddRegistryMount(MountNode& node, const std::u16string& path, const Mount& mount) {
    if (node.IsLeaf()) {
        SafeAssert("!tree.IsLeaf()", kSource, 38);
        return MakeRegistryError(kRegistryErrorInvalidRoot,
                                 COMMON_ERROR_SITE(kSource, "AddRegistryMount", 39));
    }
    std::u16string head;
    std::u16string rest;
    std::tie(head, rest) = SplitPath(path);
    if (head.empty()) SafeAssert("!name.empty()", kSource, 45);
    // The leaf check above has to come first: std::get throws when the content is not a list of
    // children.
    auto& children = std::get<MountNode::Children>(node.Content);
    if (rest.empty()) {
        children.push_back(MountNode{path, mount});
        return Error();
    }
    // The table's second row finds HKEY_LOCAL_MACHINE and Software from the first one and appends
    // only Policies with a leaf below it.
    for (MountNode& child : children)
        if (child.Name == head) return AddRegistryMount(child, rest, mount);
    children.push_back(MountNode{head, MountNode::Children()});
    return AddRegistryMount(children.back(), rest, mount);
}

}  // namespace Common::Registry
