// Creating a directory together with its missing parents.
#pragma once

#include <sys/types.h>

// 0 when `path` is a directory afterwards (made here, with `mode`, or there already; "." and
// "/" at once), 1 otherwise; errno tells why. Parents are made first, from the top down. An
// entry at the path that is not a directory is a failure (ENOTDIR), so that callers do not
// fail later with a less clear error.
int CreateDirPath(const char* path, mode_t mode);
