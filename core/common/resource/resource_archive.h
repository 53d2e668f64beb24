// The resource archive: the zip of the program's data files, read from the ".dat" file beside
// the program or else from the program's own ".zip" section.
#pragma once

#include "core/include/file/dir.h"

namespace Common {

// The ".dat" path of the program path: its extension (after the last '.' of the last path
// component that is not the path's first character) replaced, or ".dat" appended.
std::u16string MakeDatPath(const std::u16string& program_path);

// Opens the archive of the program at `program_path` (null gives null). The ".dat" file is
// used only when it is a regular file, owned by root or by the program's owner and writable by
// nobody else, because it supplies code and trust anchors; otherwise the program's own archive
// is used. A ".dat" file that is used but holds no archive gives null. The caller owns it.
si_dir* OpenResourceArchive(const char16_t* program_path);

// The process-wide archive of the running program, opened on first use; null while it cannot
// be opened (every call tries again). Shared: never delete it. Closed at exit.
si_dir* GetResourceDir();

}  // namespace Common
