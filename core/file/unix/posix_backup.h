// The POSIX side of the backup streams: extended attributes and file flags on top of the common
// streams, and the restore of an entry into a POSIX directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/common/error.h"
#include "core/file/backup.h"

// The common streams, then stream 7 (extended attributes) and stream 8 (file flags, when not 0).
// `entry` null backs up the directory itself.
Common::Error PosixBackupFile(i_dir& dir, file_identifier* entry, const BackupRequest& request);

// Restores the entry `name` of `dir` from the request's source. A failed entry is removed again,
// unless it is a directory or existed before.
Common::Error PosixRestoreFile(rio_dir& dir, const char16_t* name, const BackupRequest& request);

// lgetxattr: with a null buffer only `value_size` is learnt.
Common::Error GetXattr(const std::string& path, const char* name, void* buffer, size_t size,
                       size_t& value_size);

// The NUL-separated attribute names of `path` (links are not followed).
Common::Error GetXAttrNameList(const std::string& path, std::vector<char>& names);
