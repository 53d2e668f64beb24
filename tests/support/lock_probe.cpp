/*
 * Forks children that test or hold locks on a file and passes the outcome back through exit codes
 * or a pipe. A child is needed because fcntl record locks belong to a process, which never
 * conflicts with its own. Each child opens the path itself, since a flock lock belongs to the open
 * file description and an inherited descriptor would share it. A child started by
 * HoldRecordLockInChild outlives the call, so the caller collects it with ReapChild.
 */
#include "tests/support/lock_probe.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace test_support {

namespace {

// Runs the attempt in a child and returns its exit code; the child leaves without exit
// handlers, so nothing of this process is flushed or closed twice.
template <typename Attempt>
int InChild(const std::string& path, Attempt attempt) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        if (fd < 0) _exit(255);
        if (attempt(fd) == 0) _exit(0);
        // POSIX lets F_SETLK report a conflict as either EACCES or EAGAIN, so both become one
        // value. The errno travels as the exit code, where 255 already stands for a file that
        // could not be opened.
        _exit(errno == EACCES || errno == EWOULDBLOCK ? EAGAIN : errno);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) throw std::runtime_error("lock probe died");
    return WEXITSTATUS(status);
}

}  // namespace

int ProbeRecordLock(const std::string& path, short type, off_t start, off_t len) {
    return InChild(path, [&](int fd) {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = len;
        return fcntl(fd, F_SETLK, &lock);
    });
}

int ProbeFlock(const std::string& path, int operation) {
    return InChild(path, [&](int fd) { return flock(fd, operation | LOCK_NB); });
}

pid_t HoldRecordLockInChild(const std::string& path, off_t start, off_t len, int hold_ms,
                            const std::function<bool()>& then) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = len;
        if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) _exit(1);
        // The byte is sent only once the lock is held, so the parent's read gives 1 in that case
        // and 0 when the child left early.
        if (write(ready[1], "x", 1) != 1) _exit(1);
        usleep(static_cast<useconds_t>(hold_ms) * 1000);
        _exit(!then || then() ? 0 : 1);
    }
    // With its own write end still open, the parent would never see end of file from a child that
    // failed.
    close(ready[1]);
    char byte;
    const bool held = pid > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!held && pid > 0) ReapChild(pid);
    return held ? pid : -1;
}

bool ReapChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string SystemLockMap(const std::string& path, off_t count) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(pipe_fds[0]);
        const int fd = open(path.c_str(), O_RDWR);
        // Bytes that were not examined, because the open or a query failed, stay '?'.
        std::string map(static_cast<size_t>(count), '?');
        for (off_t at = 0; fd >= 0 && at < count; ++at) {
            // F_GETLK overwrites the structure with the lock it finds, so it is filled anew for
            // each byte. Asking about a write lock reveals readers as well as writers, since it
            // conflicts with both.
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = at;
            lock.l_len = 1;
            if (fcntl(fd, F_GETLK, &lock) != 0) break;
            map[static_cast<size_t>(at)] = lock.l_type == F_UNLCK   ? '-'
                                           : lock.l_type == F_RDLCK ? 'R'
                                                                    : 'W';
        }
        const bool sent =
            write(pipe_fds[1], map.data(), map.size()) == static_cast<ssize_t>(map.size());
        _exit(sent ? 0 : 1);
    }
    close(pipe_fds[1]);
    std::string map;
    char chunk[4096];
    for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        map.append(chunk, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    // Waiting comes after the pipe is drained: a map larger than the pipe's buffer would otherwise
    // block the child in write and the parent in waitpid.
    if (!ReapChild(pid)) throw std::runtime_error("lock map died");
    return map;
}

}  // namespace test_support
