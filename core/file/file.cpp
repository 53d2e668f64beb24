/*
 * Builds the errors of the file layer and holds the error handling that file objects share.
 * MakeFileError looks up a message number for a code and adds the catalog text when there is one.
 * A file object keeps its error in a member until TakeError moves it out and leaves the object
 * clear.
 */
#include <utility>

#include "core/common/messages.h"
#include "core/include/file/file.h"

namespace {

// The catalog message that the sites of the file layer pass with each code.
uint32_t MessageOfCode(uint32_t code) {
    switch (code) {
        case kFileErrorRead:
            return 2257;
        case kFileErrorEndOfFile:
            return 2226;
        case kFileErrorWrite:
            return 2302;
        case kFileErrorDiskFull:
            return 2221;
        case kFileErrorSeek:
            return 2266;
        case kFileErrorNoMemory:
            return 2252;
        case kFileErrorOpen:
            return 2251;
        case kFileErrorDelete:
            return 2262;
        case kFileErrorRename:
            return 2263;
        case kFileErrorCreate:
            return 2217;
        case kFileErrorNotReady:
            return 2249;
        case kFileErrorReadOnly:
            return 2256;
        case kFileErrorCorrupted:
            return 2216;
        case kFileErrorNotSupported:
            return 2275;
        case kFileErrorCanceled:
            return 2209;
        case kFileErrorNotFound:
            return 2247;
        case kFileErrorExists:
            return 2202;
        case kFileErrorAccessDenied:
            return 2201;
        case kFileErrorDisconnected:
            return 2241;
        case kFileErrorLock:
            return 2239;
        case kFileErrorSecurity:
            return 2265;
        case kFileErrorPipeClosed:
            return 2207;
        default:
            // 0 marks a code without a catalog message; MakeFileError then builds the error from
            // the code and the site alone.
            return 0;
    }
}

}  // namespace

Common::Error MakeFileError(uint32_t code, const Common::ErrorSite& site) noexcept {
    const uint32_t message = MessageOfCode(code);
    if (message == 0) return Common::Error(code, site);
    return Common::Error(code, Common::GetMessageText(message), site);
}

file_object::~file_object() = default;

uint32_t file_object::IOCTL(IoctlRequest* /*request*/) {
    // An error already held is kept and its code returned, so the first failure is not overwritten
    // by not supported.
    if (error.Failed()) return error.GetCode();
    error = MakeFileError(kFileErrorNotSupported,
                          COMMON_ERROR_SITE("core/file/file_object", "IOCTL", 28));
    return 0;
}

Common::Error file_object::TakeError() noexcept {
    Common::Error taken = std::move(error);
    // Being moved from does not by itself promise an empty value, so the member is reset
    // explicitly for later Failed checks.
    error = Common::kEmptyError;
    return taken;
}
