/*
 * Checks three helpers against real files and pipes: CreateTempFile, ReadFileTrimmed and
 * RedirectStderrToFile. The fixture supplies fake driver services and a temporary directory, and
 * the first two tests set Options::tmpDir, from which CreateTempFile takes its directory.
 */
#include "linux_install/engine/temp_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "linux_install/driver/engine_services.h"
#include "linux_install/engine/installer_errors.h"
#include "tests/support/driver_services_fake.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;

class TempFileTest : public ::testing::Test {
protected:
    test_support::FakeDriverScope driver_;
    TempDir tmp_;
};

TEST_F(TempFileTest, TheFileHasNoNameAndClosesOnExec) {
    Options::tmpDir = tmp_.path().c_str();
    FILE* file = CreateTempFile();
    ASSERT_NE(file, nullptr);
    // The name is gone while the file is still open, so nothing stays behind even if the process
    // dies before fclose.
    EXPECT_TRUE(test_support::ListDirectory(tmp_.path()).empty());
    fputs("captured", file);
    // A stream must be repositioned between writing and reading, and the read has to start at the
    // first byte.
    rewind(file);
    char text[16] = "";
    ASSERT_NE(fgets(text, sizeof text, file), nullptr);
    EXPECT_STREQ(text, "captured");
    EXPECT_NE(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC, 0);
    fclose(file);
    EXPECT_TRUE(test_support::ListDirectory(tmp_.path()).empty());
}

TEST_F(TempFileTest, AFailureNamesThePathAndTheReason) {
    const std::string missing = tmp_.Join("missing");
    Options::tmpDir = missing.c_str();
    test_support::LogCapture log;
    try {
        CreateTempFile();
        FAIL() << "no error";
    } catch (const FatalError& error) {
        // The path as tried, its last six characters chosen by mkstemp.
        const std::string text = error.GetDescription();
        const std::string head = "Failed to create temporary file '" + missing + "/mvsetup.";
        const std::string tail = "': No such file or directory";
        // The size is checked first because substr throws when its start lies past the end of the
        // text.
        ASSERT_EQ(text.size(), head.size() + 6 + tail.size()) << text;
        EXPECT_EQ(text.substr(0, head.size()), head);
        EXPECT_EQ(text.substr(head.size() + 6), tail);
        EXPECT_EQ(log.Messages().back(), error.GetDescription());
    }
}

TEST_F(TempFileTest, ReadFileTrimmedDropsLeadingBlanksOfEachLine) {
    struct Case {
        std::string content;
        std::string text;
    };
    // A newline is added to each line read, on top of its own: "a\n" becomes "a\n\n", and "last
    // line" gains its only one. The nul case passes explicit lengths because a plain literal would
    // end at the nul.
    const Case cases[] = {
        {"", ""},
        {"a\n  b\n", "a\n\nb\n\n"},
        {"last line", "last line\n"},
        {" \t\tx\t \n", "x\t \n\n"},
        {"   \n\n", "\n\n\n\n"},
        {std::string("nul\0inside\n", 11), std::string("nul\0inside\n\n", 12)},
        {std::string(10000, 'z'), std::string(10000, 'z') + "\n"},
    };
    for (const Case& c : cases) {
        FILE* file = tmpfile();
        fwrite(c.content.data(), 1, c.content.size(), file);  // left at its end
        EXPECT_EQ(ReadFileTrimmed(file), c.text) << c.content.substr(0, 12);
        fclose(file);
    }
}

TEST_F(TempFileTest, RedirectSwapsTwoDescriptorsAndBack) {
    int first[2];
    int second[2];
    ASSERT_EQ(pipe(first), 0);
    ASSERT_EQ(pipe(second), 0);
    // Only the write ends are swapped. The read ends stay put and show which pipe a byte reached.
    const int a = first[1];
    const int b = second[1];
    EXPECT_EQ(RedirectStderrToFile(a, b), 0);
    ASSERT_EQ(write(a, "1", 1), 1);  // now into the second pipe
    ASSERT_EQ(write(b, "2", 1), 1);  // and into the first
    char got = 0;
    ASSERT_EQ(read(second[0], &got, 1), 1);
    EXPECT_EQ(got, '1');
    ASSERT_EQ(read(first[0], &got, 1), 1);
    EXPECT_EQ(got, '2');

    // The same call with the same arguments undoes the swap, so one function both redirects and
    // restores.
    EXPECT_EQ(RedirectStderrToFile(a, b), 0);
    ASSERT_EQ(write(a, "3", 1), 1);
    ASSERT_EQ(read(first[0], &got, 1), 1);
    EXPECT_EQ(got, '3');
    EXPECT_EQ(RedirectStderrToFile(-1, b), -1);
    for (int fd : {first[0], first[1], second[0], second[1]}) close(fd);
}

}  // namespace
