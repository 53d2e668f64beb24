// Copies of data files in shared temporary directories such as "/var/tmp", where anyone may
// have put an entry under the copy's name beforehand: such an entry is removed (the entry
// itself, never what a link points to) and the copy is made as a new file, so the installer
// never writes through a planted link or into a file that someone else holds open.
#pragma once

#include <string>

#include "core/common/error.h"

class i_file;

enum class FreshFileResult {
    kCopied,
    kCreateFailed,
    kCopyFailed,  // the part written is removed again
};

// Copies `source` to its end into the file `name` (a plain file name) of `directory`, created
// with O_CREAT | O_EXCL | O_NOFOLLOW and mode 0644. On a failure `error` tells why.
FreshFileResult CopyToFreshFile(i_file& source, const std::string& directory,
                                const std::string& name, Common::Error& error);

// The two steps of CopyToFreshFile, for callers that keep the descriptor.
// Removes the entry `name` (a plain file name) of the directory `dir_fd` and makes the file
// anew, read-write and close-on-exec, mode 0644: the descriptor, or -1 with errno.
int CreateFreshFileAt(int dir_fd, const std::string& name);
// Copies `source` to its end into `fd` in blocks of 100 KiB: the error of a failed read, or of
// a failed write naming `path`; the empty error when all was copied.
Common::Error CopyToDescriptor(i_file& source, int fd, const std::string& path);
