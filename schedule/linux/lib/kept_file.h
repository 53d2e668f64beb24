// Files that other processes hold flock locks on (the task file and the files of its runs):
// they are rewritten in place, never replaced by a file renamed over them, so that a lock
// taken before a save still excludes the next taker after it. A save killed at any moment
// leaves the old or the new content readable: the new content is first put complete beside the
// file as "<name>.new" (written as "<name>.tmp" and renamed), then written over the file, and
// the copy removed last; a reader takes the copy while it exists.
#pragma once

#include <string>

// Writes `content` over the file at `path` (created with mode 0644 less the umask when
// missing) under an exclusive fcntl lock of the whole file, taken without waiting. Answers 0,
// or the errno of the step that failed; the old content is then still what a reader gets.
int WriteKeptFile(const std::string& path, const std::string& content);

// The newest complete content of the file at `path`, read under a shared fcntl lock of the
// whole file taken without waiting: 0, or the errno of the step that failed (ENOENT for a
// missing file, EINVAL when the file or its copy is not a regular file).
int ReadKeptFile(const std::string& path, std::string& content);
