/*
 * Turns a mount into a directory item by walking the mount's path down from a base directory,
 * creating the resulting directory tree and handing the directory to a new CommonDirItem. The base
 * stays untouched, so one factory can open several mounts, whose items share the same save status.
 */
#include "core/common/registry/common_dir_item_fab.h"

#include "core/common/registry/common_dir_item.h"
#include "core/common/registry/mount.h"
#include "core/common/registry/registry_errors.h"
#include "core/file/utils.h"
#include "core/include/file/dir.h"

namespace Common::Registry {

namespace {

constexpr char kSource[] = "core/common/registry/common_dir_item_fab";

}  // namespace

CommonDirItemFab::CommonDirItemFab(std::unique_ptr<rio_dir> base,
                                   std::shared_ptr<RegistrySaveStatus> saves)
    : base_(std::move(base)), saves_(std::move(saves)) {}

// Defined here because the header only declares rio_dir, and deleting the base needs its full
// type.
CommonDirItemFab::~CommonDirItemFab() = default;

Error CommonDirItemFab::Create(const Mount& mount, std::unique_ptr<Item>& out) {
    std::unique_ptr<rio_dir> dir(base_ == nullptr ? nullptr : base_->OpenDir(u"."));
    if (dir == nullptr)
        return MakeRegistryError(kRegistryErrorCreateDirectory,
                                 COMMON_ERROR_SITE(kSource, "Create", 24));
    // Component by component, so that a leading '/' or a doubled one is harmless.
    for (size_t start = 0; start < mount.Path.size();) {
        // For "/a//b" the ranges are empty at 0, "a" at 1, empty at 3 and "b" at 4; the empty ones
        // are skipped. An empty path leaves the base directory itself.
        size_t end = mount.Path.find(u'/', start);
        if (end == std::u16string::npos) end = mount.Path.size();
        if (end > start) {
            const std::u16string component = mount.Path.substr(start, end - start);
            dir.reset(dir->OpenDir(component.c_str()));
            if (dir == nullptr)
                return MakeRegistryError(kRegistryErrorCreateDirectory,
                                         COMMON_ERROR_SITE(kSource, "Create", 35));
        }
        start = end + 1;
    }
    // Comes after the walk, so nothing is created when a component fails; the output is set only
    // once the tree exists.
    Error error = CreateDirTree(*dir);
    if (error.Failed()) return error;
    out = std::make_unique<CommonDirItem>(std::move(dir), mount.Prefix, mount.Suffix, saves_);
    return Error();
}

}  // namespace Common::Registry
