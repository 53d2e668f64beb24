/*
 * Turns a predefined root constant into an open key over a freshly built tree. RegistryOpenRootKey
 * works out the user's and the system's directories, builds the mount tree from them, adds the
 * current user's mount and opens "/" as the base. DoCreateRegistry then checks the base and the
 * constant, wraps the tree into a root node and opens the subkey that carries the root's name. The
 * only state kept between calls is the replaced system directory, which is read anew at each open.
 */
#include "core/common/registry/registry_root.h"

#include <unistd.h>

#include <cstdlib>

#include "core/common/registry/common_dir_item_fab.h"
#include "core/common/registry/mem_item.h"
#include "core/common/registry/reg_key_impl.h"
#include "core/common/registry/registry_errors.h"
#include "core/common/registry/registry_mounts.h"
#include "core/common/registry/registry_root_detail.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "core/linex/user_info.h"

namespace Common {

namespace {

constexpr char kSource[] = "core/common/registry/registry_root";

struct RootName {
    uintptr_t root;
    const char16_t* name;
};

constexpr RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, u"HKEY_USERS"},
};

// An empty string means no replacement. As a function-local static it is constructed on first use,
// so it is ready even for a call from another static initialiser.
std::u16string& SystemDirectoryForTest() {
    static std::u16string path;
    return path;
}

}  // namespace

namespace Registry {

namespace detail {

void SetSystemDirectoryForTest(const std::u16string& path) { SystemDirectoryForTest() = path; }

std::u16string GetSystemDirectory() {
    const std::u16string& path = SystemDirectoryForTest();
    return path.empty() ? std::u16string(kSystemDirectory) : path;
}

std::u16string GetUserDirectory() {
    std::string home;
    LinuxEx::UserInfo user;
    if (LinuxEx::GetUserInfo(getuid(), user))
        home = user.home_dir;
    else if (const char* variable = std::getenv("HOME"))
        home = variable;
    // HOME is consulted only when there is no record; a record with an empty home directory leads
    // straight to the system directory. A home of "/home/user" gives "/home/user/.Veltran".
    const std::u16string text = FileNameFromSystem(home.c_str());
    if (text.empty()) return GetSystemDirectory();
    return text + u"/." + kMakerName;
}

}  // namespace detail

Error DoCreateRegistry(std::unique_ptr<RegKey>& key, uintptr_t root, rio_dir* base,
                       std::unique_ptr<MountNode> tree, std::shared_ptr<RegistrySaveStatus> saves) {
    if (base == nullptr)
        return MakeRegistryError(kRegistryErrorInvalidRoot,
                                 COMMON_ERROR_SITE(kSource, "DoCreateRegistry", 64));
    const char16_t* name = nullptr;
    for (const RootName& entry : kRoots)
        if (entry.root == root) name = entry.name;
    if (name == nullptr)
        return MakeRegistryError(kRegistryErrorInvalidRoot,
                                 COMMON_ERROR_SITE(kSource, "DoCreateRegistry", 70));
    // The item maker gets a directory object of its own, because the key can outlive `base`:
    // RegistryOpenRootKey destroys its base as soon as it returns.
    auto fab = std::make_unique<CommonDirItemFab>(std::unique_ptr<rio_dir>(base->OpenDir(u".")),
                                                  std::move(saves));
    const std::unique_ptr<RegKey> registry = MakeRegKey(Node::Create(
        u"root", nullptr, std::make_unique<RootItem>(std::move(tree), std::move(fab))));
    return registry->OpenSubkey(name, key);
}

}  // namespace Registry

Error RegistryOpenRootKey(uintptr_t root, std::unique_ptr<RegKey>& key,
                          std::shared_ptr<RegistrySaveStatus> saves) {
    const std::u16string user_dir = Registry::detail::GetUserDirectory();
    std::unique_ptr<Registry::MountNode> tree =
        Registry::BuildRegistryMounts(Registry::detail::GetSystemDirectory());
    // The tree holds no leaf yet.
    static_cast<void>(Registry::AddRegistryMount(
        *tree, u"HKEY_CURRENT_USER",
        Registry::Mount{user_dir, Registry::kUserFilePrefix, Registry::kRegistryFileSuffix}));
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    const std::unique_ptr<rio_dir> top(current == nullptr ? nullptr : current->OpenDir(u"/"));
    // Read after both opens, so that an error recorded in `current` by either of them is returned.
    // A null `current` leaves `top` null, and DoCreateRegistry rejects the missing base.
    if (current != nullptr && current->error.Failed()) return current->TakeError();
    return Registry::DoCreateRegistry(key, root, top.get(), std::move(tree), std::move(saves));
}

}  // namespace Common
