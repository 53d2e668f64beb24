/*
 * Forwards sequential reads, rewinds and size queries to a file handle through the bool-returning
 * handle functions. When one reports failure, TakeHandleError moves the handle's error over in
 * serialized form and makes it the wrapper's own. From then on the wrapper's methods return early
 * without touching the handle.
 */
#include "core/common/resource/si_file_wrapper.h"

#include <algorithm>
#include <cstdint>

#include "core/common/error_serialization.h"
#include "core/common/resource/resource_file_handle.h"

namespace Common {

namespace {
constexpr char kSourceFile[] = "core/common/resource/si_file_wrapper";
}  // namespace

SIFileWrapper::~SIFileWrapper() { ResourceFileClose(handle_); }

void SIFileWrapper::TakeHandleError(Error fallback) {
    uint32_t length = 0;
    const std::unique_ptr<unsigned char[]> bytes = ResourceFileTakeError(handle_, length);
    Error taken = bytes ? DeserializeError(bytes.get(), length) : Error();
    // A failure must never read as success, also when the handed-over bytes hold no error.
    error = taken.Failed() ? std::move(taken) : std::move(fallback);
}

void SIFileWrapper::Read(void* buffer, uint64_t count, uint64_t& read) {
    read = 0;
    if (error.Failed()) return;
    auto* out = static_cast<unsigned char*>(buffer);
    while (count != 0) {
        // The handle layer takes 32-bit lengths, so a large request is split: 5368709120 bytes
        // become a first piece of 4294967295 and a second of 1073741825.
        const auto length = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
        uint32_t got = 0;
        const bool ok = ResourceFileRead(handle_, out + read, length, got);
        // Added before the result is tested, so bytes that arrived ahead of a failure are still
        // reported to the caller.
        read += got;
        count -= got;
        if (!ok) {
            TakeHandleError(
                MakeFileError(kFileErrorRead, COMMON_ERROR_SITE(kSourceFile, "Read", 74)));
            return;
        }
        if (got < length) return;  // the end of the data
    }
}

void SIFileWrapper::Rewind() {
    if (error.Failed()) return;
    if (!ResourceFileRewind(handle_)) {
        TakeHandleError(
            MakeFileError(kFileErrorSeek, COMMON_ERROR_SITE(kSourceFile, "Rewind", 59)));
    }
}

uint64_t SIFileWrapper::Size() {
    if (error.Failed()) return 0;
    uint64_t size = 0;
    if (!ResourceFileGetSize(handle_, size)) {
        TakeHandleError(MakeFileError(kFileErrorRead, COMMON_ERROR_SITE(kSourceFile, "Size", 66)));
    }
    // Meaningful only while the error is clear, since the handle function writes the size before
    // it tests for a new failure.
    return size;
}

}  // namespace Common
