#include "core/linex/safe_close.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "tests/support/process_runner.h"

namespace {

using test_support::HelperPath;
using test_support::RunOptions;
using test_support::RunProgram;
using test_support::RunResult;

RunResult RunHelper(const std::string& action, const std::optional<std::string>& mode) {
    RunOptions options;
    options.unset_env = {"VELTRAN_SAFE_CLOSE"};
    if (mode) options.set_env["VELTRAN_SAFE_CLOSE"] = *mode;
    return RunProgram(HelperPath("safe_close_helper"), {action}, options);
}

struct Case {
    const char* action;
    std::optional<std::string> mode;
    int signal;          // 0: the helper exits normally
    const char* output;  // what it prints then
};

const Case kCases[] = {
    // The mode is abort when the variable is unset or mentions abort.
    {"double-close", std::nullopt, SIGABRT, ""},
    {"double-close", "abort", SIGABRT, ""},
    {"double-close", "please-abort-now", SIGABRT, ""},
    // "break" anywhere wins, also inside a longer word and beside "abort".
    {"double-close", "break", SIGTRAP, ""},
    {"double-close", "nobreaks", SIGTRAP, ""},
    {"double-close", "abort,break", SIGTRAP, ""},
    // Anything else ignores the bad close and hands the failure back.
    {"double-close", "", 0, "close -1 EBADF\n"},
    {"double-close", "off", 0, "close -1 EBADF\n"},
    {"double-close", "ABORT", 0, "close -1 EBADF\n"},
    // Every failing fclose reacts, here a final flush that finds the device full.
    {"full-fclose", std::nullopt, SIGABRT, ""},
    {"full-fclose", "break", SIGTRAP, ""},
    {"full-fclose", "ignore", 0, "fclose -1 ENOSPC\n"},
    // Suppressed, a sweep over every descriptor number is quiet; restored, the check is back.
    {"sweep", std::nullopt, 0, nullptr},
    {"sweep", "break", 0, nullptr},
    {"suppress-restore", std::nullopt, SIGABRT, ""},
    // A close that fails for another reason than EBADF is only returned.
    {"fake-eintr", std::nullopt, 0, "close -1 EINTR\n"},
};

TEST(SafeCloseTest, ReactionFollowsModeAndFailure) {
    for (const Case& c : kCases) {
        const std::string label =
            std::string(c.action) + " with " + (c.mode ? "'" + *c.mode + "'" : "unset");
        const RunResult r = RunHelper(c.action, c.mode);
        EXPECT_EQ(r.signal, c.signal) << label << "\n" << r.err;
        if (c.signal == 0) {
            EXPECT_EQ(r.exit_code, 0) << label << "\n" << r.err;
        }
        if (c.output != nullptr) {
            EXPECT_EQ(r.out, c.output) << label;
        } else {
            EXPECT_EQ(r.out.rfind("swept ", 0), 0u) << label << ": " << r.out;
        }
    }
}

TEST(SafeCloseTest, LibcFunctionsCloseWithoutReaction) {
    // This process runs in abort mode unless its environment says otherwise: the real
    // functions must hand a bad close back instead.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(LinuxEx::LibcClose(fd), 0);
    errno = 0;
    EXPECT_EQ(LinuxEx::LibcClose(fd), -1);
    EXPECT_EQ(errno, EBADF);

    FILE* stream = std::fopen("/dev/full", "w");
    ASSERT_NE(stream, nullptr);
    std::fputs("no room", stream);
    EXPECT_NE(LinuxEx::LibcFclose(stream), 0);
}

TEST(SafeCloseTest, WrappersCloseLikeTheLibrary) {
    LinuxEx::EnsureCloseResolved();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(close(fds[0]), 0);
    FILE* stream = fdopen(fds[1], "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fclose(stream), 0);
    EXPECT_EQ(fcntl(fds[1], F_GETFD), -1);
}

// The program's own functions serve its code only: a library loaded at run time finds the
// C library's (or a sanitizer's) under these names, never ours.
TEST(SafeCloseTest, WrappersAreNotExported) {
    void* libc = dlopen("libc.so.6", RTLD_NOW);
    ASSERT_NE(libc, nullptr);
    const auto own_close = reinterpret_cast<void*>(&close);
    const auto own_fclose = reinterpret_cast<void*>(&fclose);
    EXPECT_NE(own_close, dlsym(libc, "close"));
    EXPECT_NE(own_fclose, dlsym(libc, "fclose"));
    EXPECT_NE(dlsym(RTLD_DEFAULT, "close"), own_close);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "fclose"), own_fclose);
    EXPECT_NE(dlsym(RTLD_DEFAULT, "close"), nullptr);
    dlclose(libc);
}

}  // namespace
