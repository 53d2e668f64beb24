/*
 * Runs short shell commands through POpen and checks the output, the environment and the exit code
 * that PClose returns. Each test reads its stream to the end before closing it. The last test
 * hands PClose a stream from fopen and expects a report instead of a close.
 */
#include "core/linex/popen.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/assert_capture.h"
#include "tests/support/scoped_env.h"

namespace {

using LinuxEx::PClose;
using LinuxEx::POpen;

std::string ReadAll(FILE* stream) {
    std::string text;
    char buffer[256];
    // Appends by count, so zero bytes in the output are kept.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) text.append(buffer, n);
    return text;
}

TEST(POpenTest, ReadsTheOutputAndGivesTheExitCode) {
    FILE* stream = POpen("echo hello; echo hidden >&2; exit 3");
    ASSERT_NE(stream, nullptr);
    // Later children must not inherit the pipe.
    EXPECT_NE(fcntl(fileno(stream), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(ReadAll(stream), "hello\n");
    EXPECT_EQ(PClose(stream), 3);
}

TEST(POpenTest, EnvironmentWithoutLoaderVariables) {
    const test_support::ScopedEnv library_path("LD_LIBRARY_PATH"), preload("LD_PRELOAD");
    library_path.Set("/veltran/nowhere");
    // Set but empty: ${LD_PRELOAD-none} gives "none" only for an unset variable, so the test
    // notices if the variable is merely emptied.
    preload.Set("");
    const char* const edits[] = {"VELTRAN_T_EDIT=edited", nullptr};
    FILE* stream = POpen("echo ${LD_LIBRARY_PATH-none} ${LD_PRELOAD-none} $VELTRAN_T_EDIT", edits);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(stream), "none none edited\n");
    EXPECT_EQ(PClose(stream), 0);
}

TEST(POpenTest, ForeignStreamIsReportedAndLeftOpen) {
    FILE* foreign = std::fopen("/dev/null", "r");
    ASSERT_NE(foreign, nullptr);
    // Must exist before PClose runs, to collect its report.
    test_support::AssertCapture capture;
    EXPECT_EQ(PClose(foreign), -1);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0],
              test_support::AssertReport("!\"ERROR file descriptor was not created by POpen\"",
                                         "core/linex/linux_misc", 410));
    // F_GETFD fails on a closed descriptor, so this shows that PClose left it open and fclose is
    // still due.
    EXPECT_NE(fcntl(fileno(foreign), F_GETFD), -1);
    std::fclose(foreign);
}

}  // namespace
