/*
 * Builds the error records of failed file operations from a code, a catalog message number and up
 * to two paths. MakePosixError lets errno override the code and message, has MakePathError build
 * the record and then attaches errno to it. MakePathError alone serves failures that have no errno
 * to report.
 */
#include "core/file/unix/posix_error.h"

#include <cerrno>

#include "core/common/error_parameters.h"
#include "core/common/messages.h"
#include "core/include/file/file.h"

namespace {

constexpr Common::ErrorParameter kOnePathParameters[] = {{"path", false}};
// The count must match the parameter array, and MakePathError must pass the paths in the array's
// order.
constexpr Common::ErrorParameterKind kOnePathKind = {kOnePathParameters, 1, "path,$module"};
constexpr Common::ErrorParameter kTwoPathParameters[] = {{"path1", false}, {"path2", false}};
constexpr Common::ErrorParameterKind kTwoPathKind = {kTwoPathParameters, 2, "path1,path2,$module"};

}  // namespace

// The first path decides: if it is null, a second one is ignored.
Common::Error MakePathError(uint32_t code, uint32_t message, const char* path1, const char* path2,
                            const Common::ErrorSite& site) noexcept {
    const char16_t* text = Common::GetMessageText(message);
    if (path1 == nullptr) return Common::Error(code, text, site);
    if (path2 == nullptr)
        return Common::MakeParameterError<kOnePathKind>(code, text, {path1}, site);
    return Common::MakeParameterError<kTwoPathKind>(code, text, {path1, path2}, site);
}

Common::Error MakePosixError(uint32_t code, uint32_t message, const char* path1, const char* path2,
                             const Common::ErrorSite& site) noexcept {
    // Saved at once, because the calls below may change errno.
    const int error_number = errno;
    switch (error_number) {
        case EPERM:
        case EACCES:
        case ETXTBSY:
            // A refused lock stays a lock failure.
            if (code != kFileErrorLock) {
                code = kFileErrorAccessDenied;
                message = 2201;
            }
            break;
        case ENOENT:
            code = kFileErrorNotFound;
            message = 2247;
            break;
        case ENOMEM:
            code = kFileErrorNoMemory;
            message = 2252;
            break;
        case EBUSY:
        case ENODEV:
        case ENOMEDIUM:
            code = kFileErrorNotReady;
            message = 2249;
            break;
        case EEXIST:
            code = kFileErrorExists;
            message = 2202;
            break;
        case ENOSPC:
            code = kFileErrorDiskFull;
            message = 2221;
            break;
        case EROFS:
            code = kFileErrorReadOnly;
            message = 2256;
            break;
        case EOPNOTSUPP:
            code = kFileErrorNotSupported;
            message = 2275;
            break;
        // Other values, such as EIO or EAGAIN, keep the caller's code and message.
        default:
            break;
    }
    Common::Error error = MakePathError(code, message, path1, path2, site);
    // The number is kept even where several values share a code, so EPERM and EACCES can still be
    // told apart.
    error.AddPosixError(error_number);
    return error;
}
