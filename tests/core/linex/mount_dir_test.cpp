/*
 * Checks the creation of mount directories and the unmounting of a busy file system. The directory
 * tests work in this process and look at the results with stat and access. The unmount test leaves
 * the mounting to a helper process with its own mount namespace, and compares the one line it
 * prints.
 */
#include "core/linex/mount_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/process_runner.h"
#include "tests/support/temp_dir.h"

namespace {

using LinuxEx::CreateDirIfMissing;
using LinuxEx::CreateTempMountDir;

TEST(MountDirTest, TemporaryMountDirectoryIsNewAndPrivate) {
    // The old content must be replaced, not kept or appended to.
    std::string first = "left over", second;
    ASSERT_TRUE(CreateTempMountDir(first));
    ASSERT_TRUE(CreateTempMountDir(second));
    EXPECT_NE(first, second);
    for (const std::string& dir : {first, second}) {
        EXPECT_EQ(dir.rfind("/tmp/.mnt_net_", 0), 0u) << dir;
        // The prefix has 14 characters, so 6 more make the name unique.
        EXPECT_EQ(dir.size(), 20u) << dir;
        struct stat st;
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask 07777 also covers the set-id and sticky bits, so none of them may be set.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        rmdir(dir.c_str());
    }
}

TEST(MountDirTest, CreateDirIfMissing) {
    test_support::TempDir dir;
    const std::string file = dir.WriteFile("file", "x");
    const struct {
        std::string path;
        bool result;
        bool exists_after;
    } kCases[] = {
        {dir.path(), true, true},
        {file, true, true},                       // something is there: nothing to do
        {dir.Join("new"), true, true},            // created
        {dir.Join("missing/new"), false, false},  // its parent is missing
        {file + "/below", false, false},          // cannot be examined: not "missing"
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CreateDirIfMissing(c.path), c.result) << c.path;
        // Checked after a failure too: a refused path must not have been created.
        EXPECT_EQ(access(c.path.c_str(), F_OK) == 0, c.exists_after) << c.path;
    }
    struct stat st;
    ASSERT_EQ(stat(dir.Join("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

// A busy mount goes at once by a lazy detach; a second unmount finds nothing.
TEST(MountDirTest, UnmountDetachesABusyMountInAPrivateNamespace) {
    const auto r = test_support::RunProgram(test_support::HelperPath("mount_dir_helper"), {});
    // 77 is the helper's code for a machine that does not permit the setup; its output gives the
    // reason.
    if (r.exit_code == 77) GTEST_SKIP() << r.out;
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "busy=1 mounted=1 unmounted=1 still_mounted=0 again=0\n");
}

}  // namespace
