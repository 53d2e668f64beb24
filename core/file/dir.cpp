/*
 * The volume queries zero their outputs and leave a not-supported error on the object, while
 * ResolveSymLinks pairs the opened current directory with a copy of the given identifier.
 */
#include "core/include/file/dir.h"

void i_dir::GetDriveSize(uint64_t& total, uint64_t& free_bytes, uint64_t& available) {
    total = free_bytes = available = 0;
    error = MakeFileError(kFileErrorNotSupported,
                          COMMON_ERROR_SITE("core/file/dir", "GetDriveSize", 27));
}

void i_dir::GetVolumeLabel(char16_t* label, uint32_t capacity) {
    if (capacity != 0) label[0] = 0;
    error = MakeFileError(kFileErrorNotSupported,
                          COMMON_ERROR_SITE("core/file/dir", "GetVolumeLabel", 35));
}

std::pair<i_dir*, file_identifier*> i_dir::ResolveSymLinks(file_identifier* id) {
    i_dir* self = OpenDir(u".");
    // A null id is no failure: the directory comes back with a null identifier.
    if (error.Failed() || id == nullptr) return {self, nullptr};
    file_identifier* clone = id->Clone();
    if (clone != nullptr) return {self, clone};
    // The pair of nulls returned below leaves the opened directory without an owner, so it is
    // deleted here.
    delete self;
    error = MakeFileError(kFileErrorNoMemory,
                          COMMON_ERROR_SITE("core/file/dir", "ResolveSymLinks", 49));
    return {nullptr, nullptr};
}
