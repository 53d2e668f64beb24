/*
 * Opens a pipe for writing and hands over the descriptor only after checking it.
 */
#include "schedule/linux/lib/scheduler_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenPipeForWriting(const std::string& path, int& fd) {
    fd = -1;
    const int opened = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) return errno;
    struct stat st;
    // Checks the opened descriptor, not the path, whose entry could change in between.
    if (fstat(opened, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        close(opened);
        return EINVAL;
    }
    fd = opened;
    return 0;
}
