// File utilities that work only through the file-object interfaces, so they serve any
// implementation. They throw nothing of their own: failures come back as Common::Error, taken
// out of the objects involved so that those objects are clear again.
#pragma once

#include <cstdint>

#include "core/common/error.h"
#include "core/file/memfile.h"
#include "core/include/file/dir.h"

// Makes sure that the directory `dir` stands for exists, creating missing ancestors first (as
// mkdir -p does). An entry that already exists counts as success at every level.
Common::Error CreateDirTree(rio_dir& dir);

// Copies `source` into `target` in chunks of `chunk_size` bytes, until a read delivers less
// than a chunk. `copied` receives the bytes written.
Common::Error SimpleCopyFile(i_file* source, o_file* target, uint64_t& copied, uint64_t chunk_size);
Common::Error SimpleCopyFile(i_file* source, o_file* target, uint64_t chunk_size);

// The file-attribute flags of the named entry, read through the file's IOCTL. `flags` is left
// alone when the entry cannot be opened.
Common::Error GetFileFlags(i_dir& dir, const char16_t* name, uint32_t& flags);
// The same for the entry an iterator of `dir` stands on.
Common::Error GetFileFlags(i_dir& dir, i_dir::iterator* at, uint32_t& flags);

// Deletes the directory tree depth first; with `keep_top` the directory itself stays, empty.
// Whatever cannot be removed stays, and the walk goes on. A real directory's tree is walked
// through descriptors and never through a link.
void RemoveDirTree(rio_dir& dir, bool keep_top);
