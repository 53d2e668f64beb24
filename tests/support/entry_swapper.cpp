/*
 * Runs a child process that exchanges two directory entries in a loop until its owner kills it.
 * The constructor waits on a pipe for one byte, which the child sends after its first successful
 * exchange, and the destructor kills and reaps the child.
 */
#include "tests/support/entry_swapper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace test_support {

EntrySwapper::EntrySwapper(const std::string& a, const std::string& b) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        close(ready[0]);
        bool first = true;
        for (;;) {
            if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) _exit(1);
            if (first) {
                const char byte = 1;
                if (write(ready[1], &byte, 1) != 1) _exit(1);
                close(ready[1]);
                first = false;
            }
        }
    }
    // The parent must drop its own write end before reading. Otherwise a child that exits early
    // would never produce end of file, and the read would block.
    close(ready[1]);
    char byte;
    ssize_t n;
    while ((n = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    if (n != 1) {
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        throw std::runtime_error("the entries cannot be swapped");
    }
}

EntrySwapper::~EntrySwapper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace test_support
