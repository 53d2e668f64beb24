// The files of the running program's resource archive, for the current language list.
#pragma once

#include <cstdint>
#include <memory>

#include "core/common/resource/si_file_wrapper.h"

namespace Common {

// The whole file (ReadLocalizedFile on the resource archive), or null.
std::unique_ptr<unsigned char[]> ReadResourceFile(const char* name, uint32_t& size);

// The file as a sequential input file, or null when it is missing. The caller owns the result.
SIFileWrapper* OpenResourceFile(const char* name);
// The same for a UTF-16 name, each unit narrowed to its low byte.
SIFileWrapper* OpenResourceFileW(const char16_t* name);

}  // namespace Common
