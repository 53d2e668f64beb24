/*
 * Wraps file and directory objects in plain functions whose bool result is read from the file's
 * sticky error. It is tested before an operation, so that a failed file is not used further, and
 * again after it; the error stays in the file until ResourceFileTakeError moves it out.
 */
#include "core/common/resource/resource_file_handle.h"

#include "core/common/error_serialization.h"

namespace Common {

void ResourceFileClose(si_file* file) { delete file; }

bool ResourceFileGetSize(si_file* file, uint64_t& size) {
    if (file == nullptr || file->error.Failed()) return false;
    size = file->Size();
    return !file->error.Failed();
}

bool ResourceFileRewind(si_file* file) {
    if (file == nullptr || file->error.Failed()) return false;
    file->Rewind();
    return !file->error.Failed();
}

bool ResourceFileRead(si_file* file, void* buffer, uint32_t length, uint32_t& count) {
    if (file == nullptr || file->error.Failed()) return false;
    uint64_t read = 0;
    file->Read(buffer, length, read);
    // Written also when the read fails, so the caller can count bytes delivered before the error.
    count = static_cast<uint32_t>(read);
    return !file->error.Failed();
}

std::unique_ptr<unsigned char[]> ResourceFileTakeError(si_file* file, uint32_t& length) {
    if (file == nullptr) return nullptr;
    return SerializeError(file->TakeError(), length);
}

void ResourceDirClose(si_dir* dir) { delete dir; }

}  // namespace Common
