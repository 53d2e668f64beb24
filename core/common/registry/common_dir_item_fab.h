// CommonDirItemFab: opens a mount of the predefined tree as the item of its directory, creating
// the directory and its missing parents the first time a key path walks into the mount.
#pragma once

#include <memory>

#include "core/common/registry/item.h"
#include "core/common/registry/save_status.h"

class rio_dir;

namespace Common::Registry {

class CommonDirItemFab : public ItemFab {
public:
    // Mount paths are taken relative to `base`; the saves of the keys report to `saves`.
    CommonDirItemFab(std::unique_ptr<rio_dir> base, std::shared_ptr<RegistrySaveStatus> saves);
    ~CommonDirItemFab() override;

    // Fails with 0xBE0066 without a base or when the path cannot be formed, and with the error
    // of the directory's creation.
    Error Create(const Mount& mount, std::unique_ptr<Item>& out) override;

private:
    std::unique_ptr<rio_dir> base_;
    const std::shared_ptr<RegistrySaveStatus> saves_;
};

}  // namespace Common::Registry
