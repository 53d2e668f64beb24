// The handle layer between the resource archive and its users: plain functions on file and
// directory objects that report success as a bool and hand failures over in serialized form.
// A null handle makes each of them do nothing and report failure (or null).
#pragma once

#include <cstdint>
#include <memory>

#include "core/include/file/dir.h"

namespace Common {

void ResourceFileClose(si_file* file);
// False at once when the sticky error is set; true when it is still clear afterwards.
bool ResourceFileGetSize(si_file* file, uint64_t& size);
bool ResourceFileRewind(si_file* file);
bool ResourceFileRead(si_file* file, void* buffer, uint32_t length, uint32_t& count);
// Moves the sticky error out of the file and returns it serialized, also when it was empty.
std::unique_ptr<unsigned char[]> ResourceFileTakeError(si_file* file, uint32_t& length);
void ResourceDirClose(si_dir* dir);

}  // namespace Common
