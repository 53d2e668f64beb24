// The registry's predefined roots over a temporary system directory, shared by the registry
// tests, and what the one-call helpers of the registry do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/registry/registry_root.h"
#include "core/common/registry/registry_root_detail.h"
#include "tests/core/common/registry/registry_test_tree.h"
#include "tests/support/temp_dir.h"

namespace registry_test {

// Points the registry's system directory at a temporary directory while it lives.
class SystemDirectory {
public:
    SystemDirectory() { Common::Registry::detail::SetSystemDirectoryForTest(U(dir_.path())); }
    ~SystemDirectory() { Common::Registry::detail::SetSystemDirectoryForTest(u""); }
    SystemDirectory(const SystemDirectory&) = delete;
    SystemDirectory& operator=(const SystemDirectory&) = delete;

    const test_support::TempDir& dir() const { return dir_; }
    const std::string& path() const { return dir_.path(); }
    std::string Join(const std::string& name) const { return dir_.Join(name); }

private:
    test_support::TempDir dir_;
};

// HKEY_LOCAL_MACHINE\Software\Veltran, whose keys are the files of the system directory.
inline std::unique_ptr<Common::RegKey> OpenMachineMount(
    std::shared_ptr<Common::RegistrySaveStatus> saves = nullptr) {
    std::unique_ptr<Common::RegKey> root;
    std::unique_ptr<Common::RegKey> mount;
    EXPECT_FALSE(
        Common::RegistryOpenRootKey(Common::HKEY_LOCAL_MACHINE, root, std::move(saves)).Failed());
    if (root != nullptr) {
        EXPECT_FALSE(root->OpenSubkey(u"Software\\Veltran", mount).Failed());
    }
    return mount;
}

// What a one-call setter does: opens the root, creates the key and the value, sets it and
// releases everything, which saves the file; a failed save is the result.
inline Common::Error SetValue(uintptr_t root, const std::u16string& path,
                              const std::u16string& name, const Common::RegistryValue& value) {
    auto saves = std::make_shared<Common::RegistrySaveStatus>();
    {
        std::unique_ptr<Common::RegKey> top;
        Common::Error error = Common::RegistryOpenRootKey(root, top, saves);
        if (error.Failed()) return error;
        std::unique_ptr<Common::RegKey> key;
        error = top->CreateSubkey(path.c_str(), key);
        if (error.Failed()) return error;
        std::unique_ptr<Common::RegValue> entry;
        error = key->CreateValue(name.c_str(), entry);
        if (error.Failed()) return error;
        error = entry->SetValue(value);
        if (error.Failed()) return error;
    }
    return saves->GetError();
}

inline Common::Error GetValue(uintptr_t root, const std::u16string& path,
                              const std::u16string& name, Common::RegistryValue& value) {
    std::unique_ptr<Common::RegKey> top;
    Common::Error error = Common::RegistryOpenRootKey(root, top);
    if (error.Failed()) return error;
    std::unique_ptr<Common::RegKey> key;
    error = top->OpenSubkey(path.c_str(), key);
    if (error.Failed()) return error;
    std::unique_ptr<Common::RegValue> entry;
    error = key->OpenValue(name.c_str(), entry);
    return error.Failed() ? error : entry->GetValue(value);
}

// The named UTF-16 parameter of an error's head record, or "(none)".
inline std::u16string WideParameter(const Common::Error& error, const char* name) {
    const Common::ErrorInfo* head = error.GetHead();
    const char16_t* text = head ? head->ops->GetWideParameter(head, name) : nullptr;
    return text ? text : u"(none)";
}

}  // namespace registry_test
