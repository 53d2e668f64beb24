#include "schedule/linux/lib/scheduler_pipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

int OpenPipeForWriting(const std::string& path, int& fd) {
    fd = -1;
    const int opened = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (opened < 0) return errno;
    struct stat st;
    if (fstat(opened, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        close(opened);
        return EINVAL;
    }
    fd = opened;
    return 0;
}

int WritePipeMessage(int fd, const void* bytes, size_t length) {
    sigset_t pipe_signal, pending, previous;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    if (const int error = pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous); error != 0)
        return error;
    ssize_t written;
    do {
        written = write(fd, bytes, length);
    } while (written < 0 && errno == EINTR);
    const int error = written < 0 ? errno : written == static_cast<ssize_t>(length) ? 0 : EIO;
    if (!was_pending) {
        const timespec no_wait = {0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}
