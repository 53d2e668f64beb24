/*
 * Unpacks program resources into a new directory with a GUID as its name, and deletes them again
 * when the TempResources object is destroyed. The constructor creates the directory and keeps it
 * open in dir_. ExtractFile copies a resource there and notes its name in files_, which is the
 * list the destructor works from. ExtractZipFile alone only copies, so a file made through it is
 * not on that list.
 */
#include "enterprise/installer/resource_temp_dir/temp_resources.h"

#include "core/common/guid.h"
#include "core/common/messages.h"
#include "core/common/resource/resource_file.h"
#include "core/file/unix/file_name.h"
#include "core/file/unix/posix_dir.h"
#include "enterprise/common/strings/utf8.h"
#include "enterprise/installer/resource_temp_dir/temp_resources_detail.h"
#include "linux_install/driver/services/fresh_file.h"

namespace {

constexpr char kSource[] = "enterprise/installer/resource_temp_dir/temp_resources";
constexpr uint32_t kInternalErrorCode = 0x624E20;
constexpr uint32_t kInternalErrorMessage = 853;

// Null selects the system's temp directory. Only the pointer is kept, so the string must stay
// alive as long as TempResources objects are constructed with it.
const char16_t* g_parent_for_testing = nullptr;

[[noreturn]] void ThrowInternalError(const Common::ErrorSite& site) {
    throw Common::Error(kInternalErrorCode, Common::GetMessageText(kInternalErrorMessage), site);
}

// The directory path of `dir`, ending with the separator.
std::u16string PathOf(rio_dir& dir) {
    const char16_t* path = dir.GetPath();
    std::u16string text = path != nullptr ? path : u"";
    // ExtractFile appends a name directly and the destructor cuts off one unit, so both rely on
    // this separator.
    if (text.empty() || text.back() != u'/') text += u'/';
    return text;
}

}  // namespace

namespace Driver::detail {

void SetTempResourcesParentForTesting(const char16_t* parent) { g_parent_for_testing = parent; }

}  // namespace Driver::detail

namespace EnterpriseInstaller {

// The caller owns the returned directory object.
rio_dir* GetTempDirectory(const char16_t* parent) {
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    std::unique_ptr<rio_dir> base(parent != nullptr ? current->OpenDir(parent)
                                                    : current->OpenSpecialDir(kSpecialDirTemp));
    if (!base) {
        // A given parent that cannot be opened is an internal error, while a missing temp
        // directory is reported as a file error.
        if (parent != nullptr) ThrowInternalError(COMMON_ERROR_SITE(kSource, "OpenDirectory", 61));
        throw MakeFileError(kFileErrorNotSupported,
                            COMMON_ERROR_SITE(kSource, "OpenSpecialDir", 63));
    }
    Common::Guid guid;
    Common::GenerateGuid(guid);
    const std::u16string name = Common::U16StringFromUtf8(Common::GuidToString(guid).c_str());
    base->CreateDir(name.c_str(), nullptr);
    // CreateDir's outcome is read from base->error, so it is checked before the new directory is
    // opened.
    if (base->error.Failed()) throw base->TakeError();
    rio_dir* dir = base->OpenDir(name.c_str());
    if (dir == nullptr) ThrowInternalError(COMMON_ERROR_SITE(kSource, "OpenDirectory", 72));
    return dir;
}

TempResources::TempResources() : dir_(GetTempDirectory(g_parent_for_testing)) {}

TempResources::~TempResources() {
    for (const std::u16string& name : files_) dir_->Remove(name.c_str());
    // The path has to be read while dir_ is still open. After the reset, the directory is removed
    // through a separate object for the current directory.
    const std::u16string path = PathOf(*dir_);
    dir_.reset();
    const std::unique_ptr<rio_dir> current(OpenCurrentDir());
    // Drops the trailing separator, so "/tmp/x/" is removed as "/tmp/x".
    current->RemoveDir(path.substr(0, path.size() - 1).c_str());
}

void TempResources::ExtractZipFile(const char16_t* member, const char16_t* target) {
    const std::unique_ptr<si_file> source(Common::OpenResourceFileW(member));
    if (!source) ThrowInternalError(COMMON_ERROR_SITE(kSource, "ExtractZipFile", 96));
    Common::Error error;
    // Any result other than kCopied throws the error that the copy filled in.
    if (CopyToFreshFile(*source, Common::FileNameToSystem(PathOf(*dir_).c_str()),
                        Common::FileNameToSystem(target), error) != FreshFileResult::kCopied)
        throw error;
}

std::u16string TempResources::ExtractFile(const char16_t* member, const char16_t* target) {
    ExtractZipFile(member, target);
    // Reached only after a successful copy, since ExtractZipFile throws otherwise, so files_ names
    // only files that were written.
    files_.push_back(target);
    return GetDirectoryPath() + target;
}

std::u16string TempResources::GetDirectoryPath() const { return PathOf(*dir_); }

}  // namespace EnterpriseInstaller
