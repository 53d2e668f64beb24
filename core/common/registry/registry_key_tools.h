// Creating a key path level by level below an open key. Here both '\' and '/' separate names
// (a key's own CreateSubkey and OpenSubkey split only at '\').
#pragma once

#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/registry/reg_key.h"

namespace Common {

// Opens the key at `path` below `base`, creating every missing key from the top down; an
// existing key is opened untouched. Trailing separators are ignored; an empty path, or one of
// separators alone, is 0xBE0080. Keys created before a failure stay created. `base` stays the
// caller's; on failure `key` is unchanged.
Error CreateKeyRecursive(std::unique_ptr<RegKey>& key, RegKey& base, const std::u16string& path);

// The same; a failure is 0xBE0010 with the parameter "path" (the path as passed), caused by the
// error of CreateKeyRecursive.
Error CreateRegistryKeyRecursive(std::unique_ptr<RegKey>& key, RegKey& base,
                                 const std::u16string& path);

}  // namespace Common
