// The file utilities on real files and trees, through the POSIX directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "core/file/utils.h"
#include "tests/support/entry_swapper.h"
#include "tests/support/posix_cause.h"
#include "tests/support/real_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::OpenRealDir;
using test_support::PosixCause;
using test_support::ReadFileOrDie;
using test_support::TempDir;

// lstat does not follow a link, so a symbolic link to a directory counts as no directory here.
bool IsDir(const std::string& path) {
    struct stat data;
    return lstat(path.c_str(), &data) == 0 && S_ISDIR(data.st_mode);
}

// A dangling link exists for this check, since lstat looks at the link itself. Any lstat failure
// reads as absent, including a parent directory that may not be searched.
bool Exists(const std::string& path) {
    struct stat data;
    return lstat(path.c_str(), &data) == 0;
}

TEST(CreateDirTreePosixTest, CreatesMissingAncestors) {
    TempDir tmp;
    auto existing = OpenRealDir(tmp.path());
    // The temporary directory is already there, so this is the case with nothing to create.
    EXPECT_FALSE(CreateDirTree(*existing).Failed());
    auto deep = OpenRealDir(tmp.Join("a/b/c"));
    EXPECT_FALSE(CreateDirTree(*deep).Failed());
    EXPECT_TRUE(IsDir(tmp.Join("a/b/c")));
    // The same again finds everything there.
    EXPECT_FALSE(CreateDirTree(*deep).Failed());
    // Creating a file through the same object shows that it is usable even though it was opened
    // before its directory existed.
    std::unique_ptr<rio_file> file(deep->Create(u"inside", false, nullptr));
    EXPECT_NE(file, nullptr);
}

// The plain file sits where the first ancestor should be, so nothing below it can be made. The
// error must carry the cause from the system, ENOTDIR, and the file must keep its contents.
TEST(CreateDirTreePosixTest, AFileInTheWayIsReported) {
    TempDir tmp;
    tmp.WriteFile("a", "not a directory");
    auto dir = OpenRealDir(tmp.Join("a/b/c"));
    const Common::Error error = CreateDirTree(*dir);
    EXPECT_EQ(error.GetCode(), 0x4000Au);
    EXPECT_EQ(PosixCause(error), ENOTDIR);
    EXPECT_EQ(ReadFileOrDie(tmp.Join("a")), "not a directory");
}

TEST(SimpleCopyFilePosixTest, CopiesARealFileInChunks) {
    TempDir tmp;
    std::string data;
    // Running numbers make the data differ from chunk to chunk, so a lost or repeated chunk shows
    // in the comparison. The loop may overshoot, and the resize cuts the text to exactly 150000
    // bytes.
    for (int i = 0; data.size() < 150000; ++i) data += std::to_string(i) + ",";
    data.resize(150000);
    tmp.WriteFile("source", data);
    auto dir = OpenRealDir(tmp.path());
    std::unique_ptr<ri_file> source(dir->OpenI(u"source", false));
    std::unique_ptr<rio_file> target(dir->Create(u"target", false, nullptr));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    uint64_t copied = 0;
    // 150000 bytes in chunks of 65536 are two full chunks and a last one of 18928.
    EXPECT_FALSE(SimpleCopyFile(source.get(), target.get(), copied, 65536).Failed());
    EXPECT_EQ(copied, 150000u);
    // The target object is destroyed before the file is read back by path, so the check sees the
    // finished file.
    target.reset();
    EXPECT_EQ(ReadFileOrDie(tmp.Join("target")), data);
}

TEST(RemoveDirTreePosixTest, RemovesATreeWithoutFollowingLinks) {
    for (bool keep_top : {false, true}) {
        SCOPED_TRACE(keep_top);
        TempDir tmp;
        // A directory outside the tree that links inside point to: it must survive.
        ASSERT_EQ(mkdir(tmp.Join("outside").c_str(), 0755), 0);
        tmp.WriteFile("outside/precious", "keep");
        // Parents come before their children, because mkdir makes one level at a time.
        for (const char* d : {"tree", "tree/d", "tree/d/e", "tree/.hidden"})
            ASSERT_EQ(mkdir(tmp.Join(d).c_str(), 0755), 0);
        tmp.WriteFile("tree/f", "1");
        tmp.WriteFile("tree/d/g", "2");
        tmp.WriteFile("tree/.hidden/h", "3");
        // The byte 0xE9 alone is not valid UTF-8, so this name is removed only if its raw bytes
        // survive the way through the UTF-16 names.
        tmp.WriteFile("tree/caf\xe9", "4");
        // A fifo has to be unlinked without being opened: opening one for reading normally blocks
        // until a writer comes.
        ASSERT_EQ(mkfifo(tmp.Join("tree/d/e/fifo").c_str(), 0600), 0);
        ASSERT_EQ(symlink(tmp.Join("outside").c_str(), tmp.Join("tree/to-outside").c_str()), 0);
        ASSERT_EQ(symlink("../outside", tmp.Join("tree/d/relative").c_str()), 0);
        ASSERT_EQ(symlink("missing", tmp.Join("tree/d/e/dangling").c_str()), 0);

        auto tree = OpenRealDir(tmp.Join("tree"));
        RemoveDirTree(*tree, keep_top);
        EXPECT_EQ(Exists(tmp.Join("tree")), keep_top);
        if (keep_top) {
            // The kept directory must be empty: its new iterator then carries an error from the
            // start instead of standing on a first entry.
            std::unique_ptr<i_dir::iterator> it(tree->GetIterator());
            ASSERT_NE(it, nullptr);
            EXPECT_EQ(it->error.GetCode(), 0x40002u) << "not empty";
        }
        EXPECT_EQ(ReadFileOrDie(tmp.Join("outside/precious")), "keep");
    }
}

// A second process swaps a listed subdirectory with a link to a directory outside the tree:
// whenever the swap falls, nothing outside is removed.
TEST(RemoveDirTreePosixTest, ASubdirectorySwappedForALinkIsNeverEntered) {
    TempDir tmp;
    ASSERT_EQ(mkdir(tmp.Join("outside").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tmp.Join("elsewhere").c_str(), 0755), 0);
    // The link waits outside the tree, so the removal can meet it only after the swap has put it
    // in place of tree/d.
    const std::string link = tmp.Join("elsewhere/link");
    // Where the swap falls within the removal differs from run to run, so many rounds are needed
    // to hit different moments.
    for (int round = 0; round < 60; ++round) {
        tmp.WriteFile("outside/precious", "keep");
        ASSERT_EQ(mkdir(tmp.Join("tree").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(tmp.Join("tree/d").c_str(), 0755), 0);
        // tree/d/precious has the same name as the file outside. If the removal listed the real
        // directory and then deleted by a path that now leads through the link, it would hit
        // outside/precious.
        for (const char* name : {"tree/d/a", "tree/d/b", "tree/d/precious", "tree/f"})
            tmp.WriteFile(name, "x");
        ASSERT_EQ(symlink(tmp.Join("outside").c_str(), link.c_str()), 0);
        {
            // The inner scope ends the swapper before the checks and the cleanup look at the tree.
            test_support::EntrySwapper swapper(tmp.Join("tree/d"), link);
            auto tree = OpenRealDir(tmp.Join("tree"));
            RemoveDirTree(*tree, false);
        }
        ASSERT_TRUE(Exists(tmp.Join("outside/precious"))) << "round " << round;
        struct stat data;
        // The outside directory itself must also remain, not just the file in it.
        ASSERT_EQ(lstat(tmp.Join("outside").c_str(), &data), 0);
        ASSERT_TRUE(S_ISDIR(data.st_mode));
        // Whatever the swap left behind goes before the next round.
        auto rest = OpenRealDir(tmp.Join("elsewhere"));
        // After a swap the real directory may lie here under the name of the link. It has to go,
        // or the symlink call of the next round would fail on an existing name; the top is kept
        // because elsewhere is made only once.
        RemoveDirTree(*rest, true);
        auto tree = OpenRealDir(tmp.Join("tree"));
        RemoveDirTree(*tree, false);
        ASSERT_FALSE(Exists(tmp.Join("tree")));
    }
}

TEST(RemoveDirTreePosixTest, WhatCannotBeListedStaysWithItsParents) {
    // Root bypasses the permission bits, so mode 0 would not keep the directory from being listed.
    if (geteuid() == 0) GTEST_SKIP() << "root lists any directory";
    TempDir tmp;
    ASSERT_EQ(mkdir(tmp.Join("tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(tmp.Join("tree/locked").c_str(), 0755), 0);
    tmp.WriteFile("tree/locked/f", "x");
    tmp.WriteFile("tree/loose", "y");
    ASSERT_EQ(chmod(tmp.Join("tree/locked").c_str(), 0), 0);
    auto tree = OpenRealDir(tmp.Join("tree"));
    RemoveDirTree(*tree, false);
    // The mode is restored before the checks, because lstat on a file inside needs search
    // permission on the directory. Without this, Exists would report the file as gone.
    chmod(tmp.Join("tree/locked").c_str(), 0755);
    EXPECT_FALSE(Exists(tmp.Join("tree/loose")));
    EXPECT_TRUE(Exists(tmp.Join("tree/locked/f")));
}

TEST(GetFileFlagsPosixTest, ReadsTheInodeFlags) {
    TempDir tmp;
    tmp.WriteFile("f", "x");
    int expected = 0;
    const int fd = open(tmp.Join("f").c_str(), O_RDONLY);
    // The kernel is asked directly first, since not every file system supports this request. The
    // answer decides which of the two outcomes below is expected.
    const bool supported = ioctl(fd, FS_IOC_GETFLAGS, &expected) == 0;
    close(fd);
    auto dir = OpenRealDir(tmp.path());
    // A value unlike real output shows whether the call wrote to flags.
    uint32_t flags = 0xDEAD;
    const Common::Error error = GetFileFlags(*dir, u"f", flags);
    if (supported) {
        EXPECT_FALSE(error.Failed());
        EXPECT_EQ(flags, static_cast<uint32_t>(expected));
    } else {
        EXPECT_EQ(error.GetCode(), 0x40003u);
    }
    flags = 0xDEAD;
    EXPECT_EQ(GetFileFlags(*dir, u"absent", flags).GetCode(), 0x40011u);
    // When the file cannot be opened, the output is left as it was.
    EXPECT_EQ(flags, 0xDEADu);
}

}  // namespace
