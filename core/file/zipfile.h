// The reader of a zip archive held in a file: the ".zip" section of an ELF executable, or the
// archive found by its end record anywhere else (a plain zip, or a zip behind other bytes).
#pragma once

#include "core/include/file/dir.h"

// Takes ownership of `file` (which must offer Rewind, Size, Seek and Read) and returns the
// archive as a directory of members, each opened as a sequential file that inflates and checks
// its data. Null when no archive can be read; `file` is deleted then. The caller owns the
// result; every member and handle keeps the archive alive, iterators and identifiers do not.
// A non-null `reason` receives why the archive could not be opened (the empty error on success).
si_dir* OpenZipFile(ri_file* file, Common::Error* reason = nullptr);
