#include "core/common/resource/resource_archive.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/common/module_path.h"
#include "core/common/resource/resource_archive_detail.h"
#include "core/common/resource/resource_file_handle.h"
#include "core/file/unix/posix_dir_detail.h"
#include "core/file/zipfile.h"

namespace Common {

namespace {

// Constant-initialised: the first catalog lookup may open the archive in any initialiser.
std::atomic<si_dir*> g_resource_root{nullptr};
std::atomic<bool> g_exit_step_registered{false};

void CloseResourceRoot() { ResourceDirClose(g_resource_root.exchange(nullptr)); }

constexpr uint32_t kNoOwner = 0xFFFFFFFF;

uint32_t OwnerOf(i_dir& dir, const char16_t* path) {
    const std::unique_ptr<i_dir::iterator> entry(dir.GetIterator(path));
    return entry ? entry->GetUid() : kNoOwner;
}

// The ".dat" file replaces the program's archive, and with it libraries loaded as root, trust
// anchors and install descriptions: it is taken only when nobody but root or the program's owner
// can have written it. The checks look at the descriptor that is then read, so the file cannot
// be swapped between them and the use; a link in its place is not followed. Null when it is
// missing or not to be trusted.
ri_file* OpenTrustedDatFile(rio_dir& dir, const char16_t* dat_path, const char16_t* program_path) {
    auto* posix = dynamic_cast<posix_dir*>(&dir);
    if (posix == nullptr) return nullptr;
    const uint32_t program_owner = OwnerOf(dir, program_path);
    ri_file* file = posix->OpenChecked(dat_path, true, [program_owner](const struct stat& data) {
        if (!S_ISREG(data.st_mode) || (data.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
        return data.st_uid == 0 || (program_owner != kNoOwner && data.st_uid == program_owner);
    });
    // A missing or untrusted ".dat" is no failure: the program's own archive serves then.
    static_cast<void>(dir.TakeError());
    return file;
}

}  // namespace

std::u16string MakeDatPath(const std::u16string& program_path) {
    size_t end = program_path.size();
    for (size_t i = program_path.size(); i > 0; --i) {
        const char16_t unit = program_path[i - 1];
        if (unit == u'/') break;
        if (unit == u'.' && i - 1 != 0) {
            end = i - 1;
            break;
        }
    }
    return program_path.substr(0, end) + u".dat";
}

si_dir* OpenResourceArchive(const char16_t* program_path) {
    if (program_path == nullptr) return nullptr;
    const std::u16string dat_path = MakeDatPath(program_path);
    std::unique_ptr<rio_dir> dir(OpenCurrentDir());
    ri_file* file = OpenTrustedDatFile(*dir, dat_path.c_str(), program_path);
    if (file == nullptr) file = dir->OpenI(program_path, true);
    if (file == nullptr) return nullptr;
    dir.reset();
    return OpenZipFile(file);
}

si_dir* GetResourceDir() {
    if (si_dir* root = g_resource_root.load(std::memory_order_acquire)) return root;
    const std::u16string path = GetModulePathW();
    si_dir* opened = OpenResourceArchive(path.empty() ? nullptr : path.c_str());
    if (opened == nullptr) return nullptr;
    si_dir* published = nullptr;
    if (!g_resource_root.compare_exchange_strong(published, opened, std::memory_order_acq_rel)) {
        ResourceDirClose(opened);
        return published;
    }
    if (!g_exit_step_registered.exchange(true)) std::atexit(CloseResourceRoot);
    return opened;
}

namespace detail {

void SetResourceDirForTesting(si_dir* archive) {
    ResourceDirClose(g_resource_root.exchange(archive, std::memory_order_acq_rel));
    if (!g_exit_step_registered.exchange(true)) std::atexit(CloseResourceRoot);
}

}  // namespace detail

}  // namespace Common
