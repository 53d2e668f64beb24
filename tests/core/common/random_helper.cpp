// Runs random-byte requests against device paths that the test chooses (the devices are opened
// once per process, so every scenario gets a process of its own).
//   random_helper <strong path> <weak path> <request>...
// A request is "s<size>" (strong) or "w<size>" (weak); each prints "<request> <result> <hex>".
// "cloexec" prints whether the descriptor open on the weak path is marked close-on-exec;
// "create" writes ABCD to the strong path.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/common/random.h"
#include "core/common/random_detail.h"

namespace {

int PrintCloseOnExec(const char* path) {
    char wanted[PATH_MAX];
    if (realpath(path, wanted) == nullptr) return 2;
    for (int fd = 3; fd < 1024; ++fd) {
        char link[64], target[PATH_MAX];
        std::snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
        const ssize_t size = readlink(link, target, sizeof(target) - 1);
        if (size <= 0) continue;
        target[size] = 0;
        if (std::strcmp(target, wanted) != 0) continue;
        std::printf("cloexec %d\n", (fcntl(fd, F_GETFD) & FD_CLOEXEC) ? 1 : 0);
        return 0;
    }
    std::printf("cloexec none\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Common::detail::SetRandomDevicePaths(argv[1], argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string request = argv[i];
        if (request == "create") {
            FILE* file = std::fopen(argv[1], "w");
            if (file == nullptr || std::fputs("ABCD", file) < 0 || std::fclose(file) != 0) return 2;
            continue;
        }
        if (request == "cloexec") {
            if (PrintCloseOnExec(argv[2]) != 0) return 2;
            continue;
        }
        const bool strong = request[0] == 's';
        std::vector<unsigned char> bytes(std::strtoul(request.c_str() + 1, nullptr, 10), 0);
        const bool result =
            Common::GetRandomBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), strong);
        std::printf("%s %d ", request.c_str(), result ? 1 : 0);
        for (unsigned char b : bytes) std::printf("%02x", b);
        std::printf("\n");
        std::fflush(stdout);
        std::fflush(stderr);
    }
    return 0;
}
