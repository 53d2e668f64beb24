// Lock and unlock of one region through the byte-range lock layer while 1, 100 or 10,000 other
// regions of the file are held through the same descriptor, beside the same pair of raw fcntl
// calls on a plain descriptor of another file that holds as many system locks. The regions are
// a byte each, four bytes apart (adjacent locks would merge in the kernel); the timed one lies
// between the two middle ones. Goal: a ratio of at most 1.3 at every size.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/bench_rounds.h"
#include "core/linex/filelock.h"

namespace {

struct flock Request(short type, off_t start) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = 1;
    return lock;
}

// True when a child process finds the byte at `start` locked by this process.
bool LockedForOthers(const std::string& path, off_t start) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(path.c_str(), O_RDWR);
        struct flock probe = Request(F_WRLCK, start);
        _exit(fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK &&
                      probe.l_pid == parent
                  ? 0
                  : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

template <typename Lock>
void HoldRegions(int fd, int count, Lock lock) {
    for (int i = 0; i < count; ++i) {
        struct flock request = Request(F_WRLCK, 4 * static_cast<off_t>(i));
        bench::Require(lock(fd, &request) == 0, "taking the held regions");
    }
}

void MeasureWithHeld(const std::string& dir, int held, int pairs) {
    const std::string raw_path = dir + "/raw", layered_path = dir + "/layered";
    const int raw = open(raw_path.c_str(), O_RDWR | O_CREAT, 0600);
    const int layered = LinuxEx::GetDescriptor(layered_path.c_str(), O_RDWR | O_CREAT, 0600);
    bench::Require(raw >= 0 && layered >= 0, "opening the files");
    HoldRegions(raw, held, [](int fd, struct flock* lock) { return fcntl(fd, F_SETLK, lock); });
    HoldRegions(layered, held, [](int fd, struct flock* lock) {
        return LinuxEx::LinuxExRangeLock(fd, F_SETLK, lock);
    });

    const off_t middle = 4 * static_cast<off_t>(held / 2) + 2;
    struct flock lock = Request(F_WRLCK, middle), unlock = Request(F_UNLCK, middle);
    auto raw_pairs = [&] {
        for (int i = 0; i < pairs; ++i)
            if (fcntl(raw, F_SETLK, &lock) != 0 || fcntl(raw, F_SETLK, &unlock) != 0)
                bench::Fail("fcntl");
    };
    auto layered_pairs = [&] {
        for (int i = 0; i < pairs; ++i)
            if (LinuxEx::LinuxExRangeLock(layered, F_SETLK, &lock) != 0 ||
                LinuxEx::LinuxExRangeLock(layered, F_SETLK, &unlock) != 0)
                bench::Fail("LinuxExRangeLock");
    };
    // The layer takes the system lock too: another process sees it. (A second descriptor in
    // this process would drop the process's locks of the file when it is closed.)
    layered_pairs();
    bench::Require(LinuxEx::LinuxExRangeLock(layered, F_SETLK, &lock) == 0, "lock");
    bench::Require(LockedForOthers(layered_path, middle), "the layer's lock is not a system lock");
    bench::Require(LinuxEx::LinuxExRangeLock(layered, F_SETLK, &unlock) == 0, "unlock");

    bench::Comparison result = bench::Compare(layered_pairs, raw_pairs);
    result.ours_ms *= 1e6 / pairs;  // nanoseconds per pair
    result.peer_ms *= 1e6 / pairs;
    const std::string operation =
        "lock+unlock with " + std::to_string(held) + " region" + (held == 1 ? "" : "s") + " held";
    bench::PrintRow(operation.c_str(), "LinuxExRangeLock", "fcntl", result, 1.3, "ns");

    LinuxEx::LinuxExClose(layered);
    close(raw);
    unlink(raw_path.c_str());
    unlink(layered_path.c_str());
}

}  // namespace

int main() {
    char dir[] = "/tmp/lock-bench-XXXXXX";
    bench::Require(mkdtemp(dir) != nullptr, "mkdtemp");
    MeasureWithHeld(dir, 1, 100000);
    MeasureWithHeld(dir, 100, 50000);
    MeasureWithHeld(dir, 10000, 1000);
    rmdir(dir);
    return 0;
}
