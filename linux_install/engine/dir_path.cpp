/*
 * Recurses on dirname up to "/" or ".", then makes the levels on the way back: for "/a/b" first
 * "/a", then "/a/b".
 */
#include "linux_install/engine/dir_path.h"

#include <libgen.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

int CreateDirPath(const char* path, mode_t mode) {
    if (strcmp(path, ".") == 0 || strcmp(path, "/") == 0) return 0;
    std::string parent = path;  // dirname may change its argument
    if (CreateDirPath(dirname(&parent[0]), mode) != 0) return 1;
    if (mkdir(path, mode) == 0) return 0;
    if (errno != EEXIST) return 1;
    // stat follows links, so a link to a directory is accepted as one.
    struct stat status;
    if (stat(path, &status) == 0 && S_ISDIR(status.st_mode)) return 0;
    errno = ENOTDIR;
    return 1;
}
