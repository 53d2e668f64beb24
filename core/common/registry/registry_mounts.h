// The standard mount table: where the keys below each predefined root are stored.
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/registry/mount.h"

namespace Common::Registry {

// The maker's folder in the registry paths and in the user's home. A constant rather than the
// catalog's brand text: a language catalog must not move the registry.
inline constexpr char16_t kMakerName[] = u"Veltran";
// The directory of the machine's registry files.
inline constexpr char16_t kSystemDirectory[] = u"/etc/Veltran";
// A key K of a mount is the file prefix + K + ".config"; the prefix of the current user's keys
// tells them apart when they lie beside the machine's files.
inline constexpr char16_t kRegistryFileSuffix[] = u".config";
inline constexpr char16_t kUserFilePrefix[] = u".hkcu_";

// A new mount tree "root" holding, in this order, HKEY_LOCAL_MACHINE\Software\Veltran (files
// "<key>.config" in `system_dir`), HKEY_LOCAL_MACHINE\Software\Policies\Veltran (in its
// "Policies"), HKEY_CLASSES_ROOT (in "ClassesRoot") and HKEY_USERS (in "Users").
std::unique_ptr<MountNode> BuildRegistryMounts(const std::u16string& system_dir);

// Adds the mount at the backslash path below `node`: missing inner nodes on the way are
// appended, the last name becomes a new leaf. A path that runs into a leaf fails with 0xBE0061.
Error AddRegistryMount(MountNode& node, const std::u16string& path, const Mount& mount);

}  // namespace Common::Registry
