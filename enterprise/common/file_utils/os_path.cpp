/*
 * Checks that a path exists by opening its parent directory and asking that directory for the
 * entry, then builds the full path from the two. Failures inside StatExisting surface as the file
 * layer's own errors, which StatFile wraps with the path.
 */
#include "enterprise/common/file_utils/os_path.h"

#include <memory>

#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "core/file/unix/posix_dir.h"
#include "core/include/file/dir.h"

namespace Common {

namespace {

constexpr uint32_t kMessageCannotStat = 2293;

constexpr ErrorParameter kPathParameters[] = {{"path", true}};
constexpr ErrorParameterKind kPathKind = {kPathParameters, 1, "path,$module"};

// Throws the sticky error of the object that failed: the one that made `made`, or `made`.
void ThrowIfFailed(file_object& owner, file_object* made) {
    // The owner comes first: it holds the reason when nothing was made, and a null `made` must not
    // be dereferenced.
    if (owner.error.Failed() || made == nullptr) throw owner.TakeError();
    if (made->error.Failed()) throw made->TakeError();
}

StatFileResult StatExisting(const std::u16string& path) {
    const char16_t* name = path.c_str();
    std::unique_ptr<i_dir> dir;
    {
        const std::unique_ptr<rio_dir> current(OpenCurrentDir());
        dir.reset(current->OpenParentDir(name));
        ThrowIfFailed(*current, dir.get());
    }
    {
        // The iterator is dropped at once; it serves only to make a failure of the directory
        // itself show before the entry is looked up.
        const std::unique_ptr<i_dir::iterator> self(dir->GetSelfIterator());
        ThrowIfFailed(*dir, self.get());
    }
    const std::unique_ptr<i_dir::iterator> entry(dir->GetIterator(name));
    ThrowIfFailed(*dir, entry.get());
    StatFileResult result;
    const char16_t* dir_path = dir->GetPath();
    result.DirPath = dir_path ? dir_path : u"";
    result.Name = entry->GetName();
    // No separator is added, because DirPath already ends with one: "/etc/" and "hosts" give
    // "/etc/hosts".
    result.FullPath = result.DirPath + result.Name;
    return result;
}

}  // namespace

StatFileResult StatFile(const std::u16string& path) {
    try {
        return StatExisting(path);
    } catch (const Error& cause) {
        throw MakeParameterError<kPathKind>(
            kStatFileError, GetMessageText(kMessageCannotStat), {path.c_str()},
            COMMON_ERROR_SITE("enterprise/common/file_utils/source/os_path", "StatFile", 209))
            .SetCause(cause);
    }
}

}  // namespace Common
