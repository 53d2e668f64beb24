// The registry's predefined roots over a temporary system directory, shared by the registry
// tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/registry/registry_root.h"
#include "core/common/registry/registry_root_detail.h"
#include "tests/core/common/registry/registry_test_dir.h"
#include "tests/core/common/registry/registry_test_tree.h"

namespace registry_test {

// How every registry file that the registry writes begins.
constexpr char kFileHeader[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

// Points the registry's system directory at a temporary directory while it lives.
class SystemDirectory {
public:
    SystemDirectory() { Common::Registry::detail::SetSystemDirectoryForTest(U(dir_.path())); }
    ~SystemDirectory() { Common::Registry::detail::SetSystemDirectoryForTest(u""); }
    SystemDirectory(const SystemDirectory&) = delete;
    SystemDirectory& operator=(const SystemDirectory&) = delete;

    const registry_test::RegistryTestDir& dir() const { return dir_; }
    const std::string& path() const { return dir_.path(); }
    std::string Join(const std::string& name) const { return dir_.Join(name); }

private:
    registry_test::RegistryTestDir dir_;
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

// The named UTF-16 parameter of an error's head record, or "(none)".
inline std::u16string WideParameter(const Common::Error& error, const char* name) {
    const Common::ErrorInfo* head = error.GetHead();
    const char16_t* text = head ? head->ops->GetWideParameter(head, name) : nullptr;
    return text ? text : u"(none)";
}

}  // namespace registry_test
