/*
 * Checks CreateDirPath against the real file system: each test builds its paths in a TempDir,
 * makes the call, and then looks at the result of 0 or 1, at errno, or at what stat reports for
 * the directories. Two tests change state of the whole process, the umask and the working
 * directory, and put it back right after the call so that later tests do not inherit it.
 */
#include "linux_install/engine/dir_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;

bool IsDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The mask 07777 drops the file type bits but keeps the set-id and sticky bits, so an unexpected
// one would show in a comparison.
mode_t ModeOf(const std::string& path) {
    struct stat status;
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(CreateDirPathTest, MakesEveryMissingLevelAndAcceptsExistingOnes) {
    TempDir dir;
    const std::string deep = dir.Join("a/b/c");
    // With this mask 0750 stays 0750, because 022 only takes write permission from group and
    // others. A stricter inherited mask such as 077 would turn it into 0700 and fail the mode
    // checks.
    const mode_t mask = umask(022);
    EXPECT_EQ(CreateDirPath(deep.c_str(), 0750), 0);
    umask(mask);
    for (const char* level : {"a", "a/b", "a/b/c"}) {
        EXPECT_TRUE(IsDirectory(dir.Join(level))) << level;
        EXPECT_EQ(ModeOf(dir.Join(level)), 0750u) << level;
    }
    EXPECT_EQ(CreateDirPath(deep.c_str(), 0700), 0);
    EXPECT_EQ(ModeOf(deep), 0750u);  // an existing directory is left as it is
    EXPECT_EQ(CreateDirPath((deep + "/").c_str(), 0755), 0);
    EXPECT_EQ(CreateDirPath(".", 0755), 0);
    EXPECT_EQ(CreateDirPath("/", 0755), 0);
}

TEST(CreateDirPathTest, RelativePathsStartAtTheWorkingDirectory) {
    TempDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The result is only stored here and checked after the change back, so the checks run with the
    // old working directory in place.
    const int result = CreateDirPath("x/y", 0755);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(IsDirectory(dir.Join("x/y")));
}

TEST(CreateDirPathTest, AFileInTheWayIsAFailure) {
    TempDir dir;
    dir.WriteFile("file", "not a directory");
    struct Case {
        std::string path;
        int error_number;
    };
    const Case cases[] = {
        {dir.Join("file"), ENOTDIR},        // the path itself
        {dir.Join("file/below"), ENOTDIR},  // a parent
        {dir.Join("file/below/more"), ENOTDIR},
    };
    for (const Case& c : cases) {
        // Cleared so that the value compared below cannot be left over from an earlier case.
        errno = 0;
        EXPECT_EQ(CreateDirPath(c.path.c_str(), 0755), 1) << c.path;
        EXPECT_EQ(errno, c.error_number) << c.path;
    }
    // A symbolic link to a directory is a directory.
    ASSERT_EQ(mkdir(dir.Join("real").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.Join("real").c_str(), dir.Join("link").c_str()), 0);
    EXPECT_EQ(CreateDirPath(dir.Join("link/inside").c_str(), 0755), 0);
    EXPECT_TRUE(IsDirectory(dir.Join("real/inside")));
}

TEST(CreateDirPathTest, OtherFailuresGiveTheSystemsReason) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.Join("locked").c_str(), 0555), 0);
    errno = 0;
    EXPECT_EQ(CreateDirPath(dir.Join("locked/new").c_str(), 0755), 1);
    EXPECT_EQ(errno, EACCES);
    chmod(dir.Join("locked").c_str(), 0755);
}

}  // namespace
