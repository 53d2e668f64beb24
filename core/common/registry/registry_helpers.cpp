/*
 * Wraps the key and value objects into single calls that start from a predefined root. The key
 * functions share one path: open the root, then run either the open or the create method on it.
 * The value functions build on them and add a lookup or creation of the value, and the typed reads
 * add a check of the stored type. Handles are released by scope, which matters for writing because
 * the release is what triggers the save.
 */
#include "core/common/registry/registry_helpers.h"

#include <utility>

#include "core/common/registry/registry_errors.h"
#include "core/common/registry/registry_root.h"

namespace Common {

namespace {

constexpr char kSource[] = "core/common/registry/registry_helpers";

using SubkeyMethod = Error (RegKey::*)(const char16_t*, std::unique_ptr<RegKey>&);

// Opening and creating differ only in the RegKey method passed as `open`. The root handle is local
// and goes away on return; the key found keeps its parents alive through its own node.
Error OpenFromRoot(uintptr_t root, const char16_t* key_path, SubkeyMethod open,
                   std::unique_ptr<RegKey>& key, std::shared_ptr<RegistrySaveStatus> saves) {
    std::unique_ptr<RegKey> top;
    const Error error = RegistryOpenRootKey(root, top, std::move(saves));
    if (error.Failed()) return error;
    return ((*top).*open)(key_path, key);
}

template <typename T, size_t Alternative>
Error ReadTyped(uintptr_t root, const char16_t* key_path, const char16_t* value_name, T& value) {
    RegistryValue stored;
    const Error error = RegistryGetValue(root, key_path, value_name, stored);
    if (error.Failed()) return error;
    // No conversion is tried: a stored Tdword read into a string fails here, before `value` is
    // touched.
    if (stored.index() != Alternative)
        return MakeRegistryError(kRegistryErrorTypeMismatch,
                                 COMMON_ERROR_SITE(kSource, "RegistryReadValue", 31));
    value = std::get<Alternative>(std::move(stored));
    return Error();
}

}  // namespace

Error RegistryOpenKey(uintptr_t root, const char16_t* key_path, std::unique_ptr<RegKey>& key,
                      std::shared_ptr<RegistrySaveStatus> saves) {
    return OpenFromRoot(root, key_path, &RegKey::OpenSubkey, key, std::move(saves));
}

Error RegistryCreateKey(uintptr_t root, const char16_t* key_path, std::unique_ptr<RegKey>& key,
                        std::shared_ptr<RegistrySaveStatus> saves) {
    return OpenFromRoot(root, key_path, &RegKey::CreateSubkey, key, std::move(saves));
}

Error RegistryGetKeyValue(RegKey& key, const char16_t* value_name, RegistryValue& value) {
    std::unique_ptr<RegValue> entry;
    const Error error = key.OpenValue(value_name, entry);
    // `entry` is set only when the open succeeded, so the error has to be tested before it is
    // dereferenced.
    return error.Failed() ? error : entry->GetValue(value);
}

Error RegistrySetKeyValue(RegKey& key, const char16_t* value_name, const RegistryValue& value) {
    std::unique_ptr<RegValue> entry;
    const Error error = key.CreateValue(value_name, entry);
    // If SetValue fails after CreateValue made the entry, the new entry stays in the tree with its
    // initial content.
    return error.Failed() ? error : entry->SetValue(value);
}

Error RegistryGetValue(uintptr_t root, const char16_t* key_path, const char16_t* value_name,
                       RegistryValue& value) {
    std::unique_ptr<RegKey> key;
    const Error error = RegistryOpenKey(root, key_path, key);
    return error.Failed() ? error : RegistryGetKeyValue(*key, value_name, value);
}

Error RegistrySetValue(uintptr_t root, const char16_t* key_path, const char16_t* value_name,
                       const RegistryValue& value) {
    // Shared with the tree, so the save's outcome can still be read after the key is gone.
    auto saves = std::make_shared<RegistrySaveStatus>();
    {
        // The inner scope must end before the status is read; with `key` still alive the save
        // would not have run and its failure would go unnoticed.
        std::unique_ptr<RegKey> key;
        Error error = RegistryCreateKey(root, key_path, key, saves);
        if (!error.Failed()) error = RegistrySetKeyValue(*key, value_name, value);
        // An error from creating the key or setting the value takes precedence: the save status is
        // not consulted on this way out.
        if (error.Failed()) return error;
    }
    // The key was the tree's last handle: its release has saved the file.
    return saves->GetError();
}

Error RegistryReadValue(uintptr_t root, const char16_t* key_path, const char16_t* value_name,
                        std::u16string& value) {
    return ReadTyped<std::u16string, kRegistryString>(root, key_path, value_name, value);
}

Error RegistryReadValue(uintptr_t root, const char16_t* key_path, const char16_t* value_name,
                        uint32_t& value) {
    return ReadTyped<uint32_t, kRegistryDword>(root, key_path, value_name, value);
}

}  // namespace Common
