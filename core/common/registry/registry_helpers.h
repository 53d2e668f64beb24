// One-call access to a registry value: open the predefined root, walk to the key, read or write
// the value and release everything before returning. Each call opens the root afresh, so it works
// on a tree of its own; a value that RegistrySetValue wrote is in its file when the call returns,
// and a save that failed is the call's error.
//
// Key paths are zero-terminated UTF-16 names separated by backslashes, relative to the root; a
// value name is one name. Every function returns the empty error on success; on failure its out
// parameter is unchanged. Errors of the root, the keys, the values and the conversions come back
// as they were raised (0xBE0081 for a missing key, 0xBE0082 for a missing value).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/common/error.h"
#include "core/common/registry/reg_key.h"
#include "core/common/registry/registry_value.h"
#include "core/common/registry/save_status.h"

namespace Common {

// The key at `key_path` below the root. The key keeps its tree alive; `saves` learns how the
// tree's saves end once the key and everything opened from it are released.
Error RegistryOpenKey(uintptr_t root, const char16_t* key_path, std::unique_ptr<RegKey>& key,
                      std::shared_ptr<RegistrySaveStatus> saves = nullptr);
// The same, creating every missing key of the path.
Error RegistryCreateKey(uintptr_t root, const char16_t* key_path, std::unique_ptr<RegKey>& key,
                        std::shared_ptr<RegistrySaveStatus> saves = nullptr);

// The value `value_name` of an open key.
Error RegistryGetKeyValue(RegKey& key, const char16_t* value_name, RegistryValue& value);
// Creates the value when absent and replaces its type and content; reaches the disk when the
// key's tree is released.
Error RegistrySetKeyValue(RegKey& key, const char16_t* value_name, const RegistryValue& value);

Error RegistryGetValue(uintptr_t root, const char16_t* key_path, const char16_t* value_name,
                       RegistryValue& value);
// Creates the missing keys of the path and the value, and saves the file before returning.
Error RegistrySetValue(uintptr_t root, const char16_t* key_path, const char16_t* value_name,
                       const RegistryValue& value);

// A value of the one type asked for ("TString" or "Tdword"); any other stored type, also one
// that could be converted, is 0xBE0083.
Error RegistryReadValue(uintptr_t root, const char16_t* key_path, const char16_t* value_name,
                        std::u16string& value);
Error RegistryReadValue(uintptr_t root, const char16_t* key_path, const char16_t* value_name,
                        uint32_t& value);

}  // namespace Common
