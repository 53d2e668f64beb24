// The predefined roots of the registry and how a root key is opened. Every open builds a tree
// of its own (mount table, items, nodes); nothing is shared between opens, so two opens of one
// root see each other's changes only once they are saved, and their saves are merged.
#pragma once

#include <cstdint>
#include <memory>

#include "core/common/error.h"
#include "core/common/registry/mount.h"
#include "core/common/registry/reg_key.h"
#include "core/common/registry/save_status.h"

class rio_dir;

namespace Common {

// Compared zero-extended as machine words: a sign-extended form names no root.
constexpr uintptr_t HKEY_CLASSES_ROOT = 0x80000000;
constexpr uintptr_t HKEY_CURRENT_USER = 0x80000001;
constexpr uintptr_t HKEY_LOCAL_MACHINE = 0x80000002;
constexpr uintptr_t HKEY_USERS = 0x80000003;

// Opens a predefined root over a new tree: HKEY_LOCAL_MACHINE\Software\Veltran and its
// Policies\Veltran, HKEY_CLASSES_ROOT and HKEY_USERS are files in "/etc/Veltran" and its
// folders, HKEY_CURRENT_USER files ".hkcu_<key>.config" in the folder ".Veltran" of the user's
// home. Releasing the last object of the tree saves its changed files; each save that fails is
// reported to `saves`, which the caller keeps to learn whether its changes reached the disk.
// Any other constant fails with 0xBE0061.
Error RegistryOpenRootKey(uintptr_t root, std::unique_ptr<RegKey>& key,
                          std::shared_ptr<RegistrySaveStatus> saves = nullptr);

namespace Registry {

// Opens `root` over the mount tree `tree`, whose paths are taken relative to `base` (the
// caller's). Fails with 0xBE0061 without a base or for an unknown root.
Error DoCreateRegistry(std::unique_ptr<RegKey>& key, uintptr_t root, rio_dir* base,
                       std::unique_ptr<MountNode> tree,
                       std::shared_ptr<RegistrySaveStatus> saves = nullptr);

}  // namespace Registry

}  // namespace Common
