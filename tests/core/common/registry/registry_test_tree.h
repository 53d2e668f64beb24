// Registry trees over temporary directories, shared by the registry tests.
#pragma once

#include <memory>
#include <string>

#include "core/common/registry/common_dir_item.h"
#include "core/common/registry/mem_item.h"
#include "core/common/registry/node.h"
#include "core/include/file/dir.h"
#include "tests/support/real_files.h"

namespace registry_test {

// Widens char by char without decoding UTF-8, so it suits ASCII text only; N narrows the same way
// and would cut larger units.
inline std::u16string U(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}
inline std::string N(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Opens each mount as the directory item of its (ASCII) path.
class DirFab : public Common::Registry::ItemFab {
public:
    Common::Error Create(const Common::Registry::Mount& mount,
                         std::unique_ptr<Common::Registry::Item>& out) override {
        // Prefix and suffix come from the mount, so one factory serves both the machine and the
        // user directory.
        out = std::make_unique<Common::Registry::CommonDirItem>(
            test_support::OpenRealDir(N(mount.Path)), mount.Prefix, mount.Suffix);
        return Common::Error();
    }
};

// A node that only groups children and has no directory behind it.
inline Common::Registry::MountNode Inner(const std::u16string& name,
                                         Common::Registry::MountNode::Children children) {
    return {name, std::move(children)};
}

// With the prefix ".hkcu_" a key "Global" is the file ".hkcu_Global.config"; with an empty prefix
// it is "Global.config".
inline Common::Registry::MountNode Leaf(const std::u16string& name, const std::string& dir,
                                        const std::u16string& prefix) {
    return {name, Common::Registry::Mount{U(dir), prefix, u".config"}};
}

// "root" holds "HKEY_LOCAL_MACHINE" > "Software" > "Veltran" (files "<key>.config" in
// `machine_dir`) and "HKEY_CURRENT_USER" (files ".hkcu_<key>.config" in `user_dir`).
inline std::shared_ptr<Common::Registry::Node> MakeRoot(const std::string& machine_dir,
                                                        const std::string& user_dir) {
    // Both directories become leaves of one tree, so Software\Veltran\Global under
    // HKEY_LOCAL_MACHINE leads to "Global.config" in the machine directory.
    auto tree = std::make_unique<Common::Registry::MountNode>(Inner(
        u"root",
        {Inner(u"HKEY_LOCAL_MACHINE", {Inner(u"Software", {Leaf(u"Veltran", machine_dir, u"")})}),
         Leaf(u"HKEY_CURRENT_USER", user_dir, u".hkcu_")}));
    // The root item takes over the mount tree and the factory that opens its directories.
    return Common::Registry::Node::Create(
        u"root", nullptr,
        std::make_unique<Common::Registry::RootItem>(std::move(tree), std::make_unique<DirFab>()));
}

}  // namespace registry_test
