// An uncontended lock and unlock of one region through the byte-range lock layer, beside the
// same pair of raw fcntl calls on a plain descriptor. Goal: a ratio of at most 2.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/linex/filelock.h"

namespace {

constexpr int kPairs = 100000;
constexpr int kRounds = 5;

struct flock Request(short type) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

// The best of several rounds, in nanoseconds per pair.
template <typename Pair>
double Measure(Pair pair) {
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kPairs; ++i)
            if (!pair()) {
                std::fprintf(stderr, "lock failed\n");
                std::exit(1);
            }
        const std::chrono::duration<double, std::nano> spent =
            std::chrono::steady_clock::now() - begin;
        best = std::min(best, spent.count() / kPairs);
    }
    return best;
}

}  // namespace

int main() {
    char dir[] = "/tmp/lock-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    const std::string path = std::string(dir) + "/file";
    const int raw = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    const int layered = LinuxEx::GetDescriptor(path.c_str(), O_RDWR, 0);
    if (raw < 0 || layered < 0) return 1;

    struct flock lock = Request(F_WRLCK), unlock = Request(F_UNLCK);
    const double fcntl_ns = Measure(
        [&] { return fcntl(raw, F_SETLK, &lock) == 0 && fcntl(raw, F_SETLK, &unlock) == 0; });
    const double layer_ns = Measure([&] {
        return LinuxEx::LinuxExRangeLock(layered, F_SETLK, &lock) == 0 &&
               LinuxEx::LinuxExRangeLock(layered, F_SETLK, &unlock) == 0;
    });

    LinuxEx::LinuxExClose(layered);
    close(raw);
    unlink(path.c_str());
    rmdir(dir);
    std::printf(
        "lock+unlock pair: LinuxExRangeLock %.0f ns, fcntl %.0f ns, ratio %.2f (goal <= 2)\n",
        layer_ns, fcntl_ns, layer_ns / fcntl_ns);
    return 0;
}
