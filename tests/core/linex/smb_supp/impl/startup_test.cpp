// What exists before main: checked in helper programs, which start afresh.
#include <gtest/gtest.h>

#include "tests/support/process_runner.h"

namespace {

// The helper runs as a process of its own, so its output shows the state that was in place when
// its main began, untouched by this test binary. The output is compared as a whole, so a missing
// or reordered line fails too.
TEST(SmbStartupTest, ThreadHookProviderAndHelperPathsExistWhenMainStarts) {
    const test_support::RunResult r =
        test_support::RunProgram(test_support::HelperPath("smb_startup_helper"), {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "hook CreateCommonThread(int (*)(void*), void*)\n"
              "datum (nil)\n"
              "thread 42\n"
              "provider 64\n"
              "helper paths /bin/vsamba /usr/lib/Veltran/vsamba\n");
}

// The exit code is checked first and prints the helper's error stream on failure, which tells a
// helper that did not run properly from a buffer that was not cleared.
TEST(SmbStartupTest, CredentialBufferIsClearedBeforeItIsFreed) {
    const test_support::RunResult r =
        test_support::RunProgram(test_support::HelperPath("credentials_clearing_helper"), {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "taken 0 cleared\ndestroyed cleared\n");
}

}  // namespace
