// Runs a few lock calls, one of them refused, under the LX_SUPP_LOG the test sets; prints the
// two descriptors, then the result and errno of the refused call.
//   filelock_trace_helper <file>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/linex/filelock.h"

namespace {

int Lock(int fd, short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_len = 10;
    return LinuxEx::LinuxExRangeLock(fd, F_SETLK, &lock);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int first = LinuxEx::GetDescriptor(argv[1], O_RDWR, 0);
    const int second = LinuxEx::GetDescriptor(argv[1], O_RDWR, 0);
    if (first < 0 || second < 0 || Lock(first, F_WRLCK) != 0) return 3;
    errno = 0;
    const int refused = Lock(second, F_WRLCK);
    std::printf("%d %d\n%d %s\n", first, second, refused, strerrorname_np(errno));
    if (Lock(first, F_UNLCK) != 0 || LinuxEx::LinuxExClose(second) != 0 ||
        LinuxEx::LinuxExClose(first) != 0)
        return 4;
    return 0;
}
