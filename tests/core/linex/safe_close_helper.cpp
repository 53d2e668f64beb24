// Closes on purpose under the VELTRAN_SAFE_CLOSE the test sets, then prints what close or
// fclose returned:
//   safe_close_helper double-close | full-fclose | sweep | suppress-restore | fake-eintr
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/linex/safe_close.h"
#include "core/linex/safe_close_detail.h"

namespace {

// The error only has meaning when result is not 0; otherwise a dash is printed. Callers pass errno
// directly, before any output here can change it.
void Print(const char* what, int result, int error) {
    std::printf("%s %d %s\n", what, result, result == 0 ? "-" : strerrorname_np(error));
    std::fflush(stdout);
}

int DoubleClose() {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd < 0 || close(fd) != 0) return 2;
    // Nothing opens a descriptor in between, so the number is still unused and the kernel answers
    // EBADF.
    const int result = close(fd);
    Print("close", result, errno);
    return 0;
}

int FailingFlush() {
    FILE* stream = std::fopen("/dev/full", "w");
    if (stream == nullptr) return 2;
    // The text only reaches the stream's buffer; /dev/full refuses it with ENOSPC when fclose
    // flushes.
    std::fputs("no room", stream);
    const int result = fclose(stream);
    Print("fclose", result, errno);
    return 0;
}

int Sweep() {
    // Must precede the loop, which also closes numbers that are not open.
    LinuxEx::SuppressCloseErrors();
    const long limit = sysconf(_SC_OPEN_MAX);
    // Starts at 3 to keep standard output for the line printed afterwards.
    for (long fd = 3; fd < limit; ++fd) close(static_cast<int>(fd));
    std::printf("swept %ld\n", limit);
    return 0;
}

int SuppressRestore() {
    LinuxEx::SuppressCloseErrors();
    LinuxEx::RestoreCloseErrors();
    return DoubleClose();
}

int FakeInterruptedClose() {
    // The replacement closes nothing and just reports EINTR, so descriptor 3 need not be open.
    LinuxEx::detail::SetLibcCloseForTest([](int) {
        errno = EINTR;
        return -1;
    });
    const int result = close(3);
    Print("close", result, errno);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const struct {
        const char* name;
        int (*run)();
    } kActions[] = {{"double-close", DoubleClose},
                    {"full-fclose", FailingFlush},
                    {"sweep", Sweep},
                    {"suppress-restore", SuppressRestore},
                    {"fake-eintr", FakeInterruptedClose}};
    for (const auto& action : kActions)
        if (std::strcmp(argv[1], action.name) == 0) return action.run();
    // An unknown action ends like a wrong argument count or a failed setup, with 2.
    return 2;
}
